function s = rounded_estimate(value, se)
% "54.6 ± 6.8": the value rounded to the decimal place of its standard
% error's second significant digit; without a finite standard error,
% three significant digits.
if ~isfinite(se) || se <= 0
    s = sprintf('%.3g', value);
    return;
end
decimals = max(0, 1 - floor(log10(se)));
% Rounding the error may carry it to one more digit (0.096 to 0.10).
if round(se * 10 ^ decimals) >= 100
    decimals = max(0, decimals - 1);
end
s = sprintf('%.*f ± %.*f', decimals, value, decimals, se);
end
