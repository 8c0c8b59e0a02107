function draw_error_bars(ax, x, y, e, color, cap, range)
% Vertical bars from Y - E to Y + E at X, with caps CAP wide (0: none);
% entries with a non-finite E draw nothing. RANGE = [LO HI], if given, is
% where the bars end at the most (the range of a probability, say).
if nargin < 7
    range = [-Inf Inf];
end
for i = find(isfinite(e(:)') & isfinite(y(:)'))
    lo = max(y(i) - e(i), range(1));
    hi = min(y(i) + e(i), range(2));
    plot(ax, [x(i) x(i)], [lo hi], '-', 'color', color, 'linewidth', 1.5);
    if cap > 0
        plot(ax, x(i) + [-cap cap] / 2, [hi hi], '-', 'color', color, 'linewidth', 1.5);
        plot(ax, x(i) + [-cap cap] / 2, [lo lo], '-', 'color', color, 'linewidth', 1.5);
    end
end
end
