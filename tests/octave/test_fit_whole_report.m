function test_fit_whole_report
% The worked maximum-likelihood fit recovers the rates it simulated from:
% every fitted rate lies within four of its reported standard errors of
% the true rate, the standard errors are finite and positive, and the
% log-likelihood is stationary at the fitted rates. Two seeds, so that a
% lucky draw cannot hide a biased fit.
for seed = [1 2]
    result = fit_whole_report(seed);
    label = sprintf('seed %d', seed);

    if ~(all(isfinite(result.se)) && all(result.se > 0))
        error('%s: standard errors must be finite and positive, got %s.', label, mat2str(result.se'));
    end
    z = abs(result.v - result.true_v) ./ result.se;
    if any(z > 4)
        error('%s: fitted rates %s are more than 4 standard errors %s from the true rates %s.', ...
              label, mat2str(result.v', 5), mat2str(result.se', 3), mat2str(result.true_v'));
    end

    % d log L / d log v: the gradient in units free of the rates' scale.
    scaled_gradient = abs(result.gradient .* result.v);
    if max(scaled_gradient) > 1e-6
        error('%s: the gradient at the optimum is not 0: %s.', label, mat2str(result.gradient', 3));
    end
end
end
