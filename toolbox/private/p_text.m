function s = p_text(p)
% A p value for a table: three decimals, or "< 0.001".
if isnan(p)
    s = '-';
elseif p < 0.001
    s = '< 0.001';
else
    s = sprintf('%.3f', p);
end
end
