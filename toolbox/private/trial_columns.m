function t = trial_columns(trials)
% The trials as plain columns, whatever form the caller gave them in:
% participant and condition (cells of text; condition '' on every trial
% without a condition field), exposure (ms), masked (logical), display
% (a character matrix, one row per trial) and reported (the correctly
% reported positions of each trial as a bit mask, bit p-1 for position p).
if ~isstruct(trials) || ~isscalar(trials)
    error('Trials must be a struct with fields exposure, display and reported, as qelreadtrials returns.');
end
for name = {'exposure', 'display', 'reported'}
    if ~isfield(trials, name{1})
        error('Trials have no field "%s".', name{1});
    end
end
t.exposure = double(trials.exposure(:));
n = numel(t.exposure);
display = trials.display;
if iscell(display)
    display = char(display(:));
end
t.display = char(display);
if size(t.display, 1) ~= n
    error('Trials: display has %d rows for %d exposures.', size(t.display, 1), n);
end
positions = size(t.display, 2);
if isfield(trials, 'masked') && ~isempty(trials.masked)
    t.masked = logical(trials.masked(:));
else
    t.masked = true(n, 1);
end
t.participant = labels(trials, 'participant', n, '1');
t.condition = labels(trials, 'condition', n, '');
reported = trials.reported;
if iscell(reported)
    mask = zeros(n, 1);
    for i = 1:n
        mask(i) = sum(2 .^ (unique(double(reported{i}(:))) - 1));
    end
elseif size(reported, 1) == n && size(reported, 2) == positions && positions > 1
    mask = double(logical(reported)) * (2 .^ (0:positions - 1))';
else
    mask = double(reported(:));
end
t.reported = mask;
end

function out = labels(trials, name, n, default)
% A column of labels (participants, conditions) as text, numbers written
% as the plug-ins write them (whole numbers in full, others to 15 digits).
if ~isfield(trials, name) || isempty(trials.(name))
    out = repmat({default}, n, 1);
    return;
end
out = trials.(name);
if isnumeric(out) || islogical(out)
    out = arrayfun(@number_label, double(out(:)), 'UniformOutput', false);
elseif ischar(out)
    out = cellstr(out);
end
out = out(:);
end

function s = number_label(x)
if x == fix(x) && abs(x) < 1e17
    s = sprintf('%.0f', x);
else
    s = sprintf('%.15g', x);
end
end
