function [par, se] = fit_parameters(fit)
% The estimates of one successful fit in natural units and their standard
% errors (NaN where fixed or at a bound), as structs with the fields C, w,
% alpha, capacity, t0, sigma and mu, every vector a row.
par = fit.estimates;
se = fit.se;
for name = {'w', 'capacity'}
    par.(name{1}) = par.(name{1})(:)';
    se.(name{1}) = se.(name{1})(:)';
end
end
