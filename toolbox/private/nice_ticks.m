function ticks = nice_ticks(low, high)
% Ticks at a step of 1, 2 or 5 times a power of ten, at most six over
% [LOW, HIGH].
span = max(high - low, 1e-9);
step = 10 ^ floor(log10(span / 6));
for m = [1 2 5 10]
    if span / (step * m) <= 6
        step = step * m;
        break;
    end
end
ticks = (ceil(low / step - 1e-9):floor(high / step + 1e-9)) * step + 0;   % + 0: no tick reads "-0"
end
