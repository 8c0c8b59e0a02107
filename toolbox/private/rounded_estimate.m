function s = rounded_estimate(value, se)
% "54.6 ± 6.8": the value beside its standard error as the fitting
% library rounds them (to the decimal place of the error's second
% significant digit; the value alone, to four significant digits, without
% a finite standard error).
texts = qelfitfile('rounded', double(value), double(se));
s = texts{1};
end
