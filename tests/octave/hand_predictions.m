function pred = hand_predictions(par, conditions, n)
% Predictions built from the plug-ins for CONDITIONS, a cell array of
% {display, masked, exposures}, with the fields qelpredict returns. With
% N > 0 trials per condition the observed values are the predicted ones
% moved by fixed amounts, so that points and lines are told apart; with
% N = 0 they are NaN, as for a design without outcomes.
pred = struct('display', {}, 'masked', {}, 'exposure', {}, 'n', {}, 'score', {}, ...
              'mean_score', {}, 'position', {}, 'observed_score', {}, 'observed_mean', {}, ...
              'observed_mean_se', {}, 'observed_position', {}, 'observed_position_se', {});
shift = 0;
for c = 1:numel(conditions)
    [display, masked, exposures] = conditions{c}{:};
    for tau = exposures
        [score, position] = plugin_condition_prediction(display, masked, tau, par);
        q.display = display;
        q.masked = masked;
        q.exposure = tau;
        q.n = n;
        q.score = score;
        q.mean_score = (0:numel(score) - 1) * score(:);
        q.position = position;
        if n > 0
            shift = mod(shift + 1, 5);
            q.observed_score = score;
            q.observed_mean = q.mean_score * (0.9 + 0.05 * shift);
            q.observed_mean_se = 0.1 + 0.02 * shift;
            q.observed_position = min(1, position * (0.9 + 0.05 * shift));
            q.observed_position_se = sqrt(q.observed_position .* (1 - q.observed_position) / n);
        else
            q.observed_score = NaN(size(score));
            q.observed_mean = NaN;
            q.observed_mean_se = NaN;
            q.observed_position = NaN(size(position));
            q.observed_position_se = NaN(size(position));
        end
        pred(end + 1) = q;
    end
end
end
