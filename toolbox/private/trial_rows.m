function subset = trial_rows(trials, rows)
% The trials ROWS (indices or a logical mask) of TRIALS, in the form the
% caller gave them: every field with one row per trial is indexed, the
% others (such as the number of positions) are kept.
n = numel(trials.exposure);
subset = trials;
for name = fieldnames(trials)'
    value = trials.(name{1});
    if size(value, 1) == n && ~(n == 1 && ischar(value) && ~strcmp(name{1}, 'display'))
        subset.(name{1}) = value(rows, :);
    elseif isvector(value) && numel(value) == n && n > 1
        subset.(name{1}) = value(rows);
    end
end
end
