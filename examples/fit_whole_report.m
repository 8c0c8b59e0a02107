function result = fit_whole_report(seed)
%FIT_WHOLE_REPORT  Fit rates to whole-report trials with the plug-ins' own gradient and Hessian.
%   To fit an experiment, use QELFIT: it reads trials in any design and
%   estimates every parameter of the model (the processing capacity, the
%   attentional weights, the distractor weight, the capacity distribution,
%   the onset mean and spread, the extra time of unmasked trials) with
%   standard errors. This example is the low-level route beneath such a
%   fit, a worked use of the gradient and Hessian that QELCOREPWHO
%   returns; it fits the rates alone and takes the rest as known.
%
%   RESULT = FIT_WHOLE_REPORT(SEED) simulates 400 whole-report trials of a
%   display of five elements (100 trials at each of four exposure
%   durations) from known rates, a known capacity distribution and a
%   Gaussian onset, then estimates the five rates, one free rate per
%   element, by maximum likelihood. The capacity distribution, the onset's
%   mean (0 ms) and its standard deviation (10 ms) are held at their true
%   values, known rather than estimated. It prints the true against the
%   fitted rates with their standard errors and returns them. SEED
%   (default 1) seeds the random generator, so a run can be repeated.
%
%   The trials are simulated here from the model itself, without the
%   plug-ins: every element finishes at the onset plus an exponential time
%   with its rate; the elements that finish by the end of the exposure
%   enter the store in order of finishing until it holds as many as the
%   trial's capacity, and the report is the set stored.
%
%   The fit maximises the log-likelihood, the sum over trials of
%   log QELCOREPWHO(tau, v, K, report, sigma_t0), by Newton steps built
%   from the gradient and Hessian that QELCOREPWHO returns, with a
%   step-halving line search that also keeps every rate positive. The
%   standard errors come from the observed information, the negative
%   Hessian of the log-likelihood at the optimum.
%
%   RESULT fields: true_v, v (fitted rates), se (standard errors), loglik,
%   gradient (of the log-likelihood at the optimum), iterations,
%   durations, trials_per_duration, K, sigma_t0, seed.
%
%   Example
%     result = fit_whole_report(7);
%     max(abs(result.v - result.true_v) ./ result.se)
%
%   See also QELCOREPWHO, QELFIT, QELLOGLIK.

if nargin < 1
    seed = 1;
end
if exist('qelcorepwho', 'file') ~= 3
    addpath(fullfile(fileparts(fileparts(mfilename('fullpath'))), 'toolbox'));
end

true_v = [0.040; 0.030; 0.024; 0.018; 0.012];      % rates per ms
p_capacity = [0 0.05 0.20 0.45 0.25 0.05];        % P(C = 0), ..., P(C = 5)
K = cumsum(p_capacity);                            % K(k+1) = P(C <= k)
K(end) = 1;
sigma_t0 = 10;                                     % onset s.d., ms
durations = [20 40 80 160];                        % exposure durations, ms
trials_per_duration = 100;
n = numel(true_v);

% counts(i, m + 1): trials at durations(i) whose report is the set of
% elements with bit mask m (bit j + 1 set for element j).
counts = simulate(true_v, K, sigma_t0, durations, trials_per_duration, seed);
report_sets = cell(1, 2^n);
for m = 0:2^n - 1
    report_sets{m + 1} = int32(find(bitget(m, 1:n)) - 1);
end

% Start from one common rate for every element.
v = repmat(0.02, n, 1);
[loglik, gradient, hessian] = log_likelihood(v, K, sigma_t0, durations, counts, report_sets);
converged = false;
for iterations = 1:100
    [step, is_newton] = ascent_direction(gradient, hessian);
    % g' * step is the Newton decrement, twice the gain in log L the step
    % promises. Once that is below the rounding of log L, a line search
    % can no longer judge a step: take the last Newton step as it is.
    if is_newton && gradient' * step < 1e-12
        v = v + step;
        [loglik, gradient, hessian] = log_likelihood(v, K, sigma_t0, durations, counts, report_sets);
        converged = true;
        break;
    end
    % Step halving: the full step first, shortened until no rate loses
    % more than 90% of its value and the likelihood does not drop.
    t = 1;
    while true
        trial_v = v + t * step;
        if all(trial_v > 0.1 * v)
            trial_loglik = log_likelihood(trial_v, K, sigma_t0, durations, counts, report_sets);
            if trial_loglik >= loglik
                break;
            end
        end
        t = t / 2;
        if t < 1e-12
            error('fit_whole_report:stalled', 'The line search found no better rates.');
        end
    end
    v = trial_v;
    [loglik, gradient, hessian] = log_likelihood(v, K, sigma_t0, durations, counts, report_sets);
end
if ~converged
    error('fit_whole_report:converge', 'No convergence in %d iterations.', iterations);
end

information = -hessian;
if any(eig(information) <= 0)
    error('fit_whole_report:information', 'The observed information is not positive definite.');
end
se = sqrt(diag(inv(information)));

fprintf('Whole report: %d trials (%d at each of %s ms), onset s.d. %g ms, seed %d\n', ...
        numel(durations) * trials_per_duration, trials_per_duration, ...
        mat2str(durations), sigma_t0, seed);
fprintf('Capacity P(C = 0..%d) = %s, known\n', numel(p_capacity) - 1, mat2str(p_capacity));
fprintf('Maximum likelihood after %d Newton iterations: log L = %.6f, max |gradient| = %.2e\n', ...
        iterations, loglik, max(abs(gradient)));
fprintf('%8s %10s %10s %10s %8s\n', 'element', 'true v', 'fitted v', 'std err', 'z');
for i = 1:n
    fprintf('%8d %10.5f %10.5f %10.5f %8.2f\n', i - 1, true_v(i), v(i), se(i), ...
            (v(i) - true_v(i)) / se(i));
end

result = struct('true_v', true_v, 'v', v, 'se', se, 'loglik', loglik, ...
                'gradient', gradient, 'iterations', iterations, ...
                'durations', durations, 'trials_per_duration', trials_per_duration, ...
                'K', K, 'sigma_t0', sigma_t0, 'seed', seed);
end

function counts = simulate(v, K, sigma_t0, durations, trials_per_duration, seed)
% The race, trial by trial: capacity drawn from K, onset from the normal
% distribution, finishing times exponential after the onset.
if exist('OCTAVE_VERSION', 'builtin')
    rand('state', seed);
    randn('state', seed);
else
    rng(seed, 'twister');
end
n = numel(v);
counts = zeros(numel(durations), 2^n);
for i = 1:numel(durations)
    tau = durations(i);
    for trial = 1:trials_per_duration
        capacity = find(rand() <= K, 1) - 1;
        onset = sigma_t0 * randn();
        finish = onset - log(rand(n, 1)) ./ v;
        [times, order] = sort(finish);
        finished = order(times <= tau);
        stored = finished(1:min(capacity, numel(finished)));
        mask = sum(2 .^ (stored - 1));
        counts(i, mask + 1) = counts(i, mask + 1) + 1;
    end
end
end

function [loglik, gradient, hessian] = log_likelihood(v, K, sigma_t0, durations, counts, report_sets)
% Sum over the observed (duration, report) cells of count * log P, with
% the derivatives of log P from those of P.
n = numel(v);
loglik = 0;
gradient = zeros(n, 1);
hessian = zeros(n, n);
for i = 1:numel(durations)
    for m = find(counts(i, :))
        c = counts(i, m);
        if nargout > 1
            [p, g, h] = qelcorepwho(durations(i), v, K, report_sets{m}, sigma_t0);
            h = h + triu(h, 1)';          % the plug-in returns the upper triangle
            gradient = gradient + c * g / p;
            hessian = hessian + c * (h / p - (g * g') / p^2);
        else
            p = qelcorepwho(durations(i), v, K, report_sets{m}, sigma_t0);
        end
        loglik = loglik + c * log(p);
    end
end
end

function [step, is_newton] = ascent_direction(gradient, hessian)
% The Newton step where the log-likelihood is locally concave; elsewhere a
% gradient step scaled by the size of the diagonal curvature.
[factor, not_concave] = chol(-hessian);
is_newton = ~not_concave;
if is_newton
    step = factor \ (factor' \ gradient);
else
    step = gradient ./ max(abs(diag(hessian)), eps);
end
end
