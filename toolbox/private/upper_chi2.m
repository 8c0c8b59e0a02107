function p = upper_chi2(x, df)
% P(X >= x) for X chi-square with DF degrees of freedom; NaN for DF < 1.
p = NaN(size(x));
ok = df >= 1 & isfinite(x);
p(ok) = gammainc(max(x(ok), 0) / 2, df(ok) / 2, 'upper');
end
