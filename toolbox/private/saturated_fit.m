function [loglik, df_saturated, conditions] = saturated_fit(t)
% The saturated model of the trial columns T (from TRIAL_COLUMNS): a free
% distribution over the sets of targets reported in every condition
% (experimental condition, display, mask, exposure). LOGLIK is its maximised log-likelihood,
% sum n log(n / N) over the outcomes seen; DF_SATURATED its number of
% free probabilities, sum over conditions of (2^targets - 1).
[~, ~, experimental] = unique(t.condition);
[~, ~, condition] = unique([experimental(:), double(t.display), double(t.masked), t.exposure], 'rows');
conditions = max([0; condition]);
loglik = 0;
df_saturated = 0;
for c = 1:conditions
    in = condition == c;
    total = sum(in);
    counts = accumarray(grp2idx_of(t.reported(in)), 1);
    loglik = loglik + sum(counts .* log(counts / total));
    targets = sum(t.display(find(in, 1), :) == 'T');
    df_saturated = df_saturated + 2 ^ targets - 1;
end
end

function index = grp2idx_of(values)
[~, ~, index] = unique(values);
end
