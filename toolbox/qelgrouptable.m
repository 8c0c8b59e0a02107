function table = qelgrouptable(fit, file)
%QELGROUPTABLE  One row per participant: estimates, errors, mean capacity and fit, to print or write as CSV.
%   TABLE = QELGROUPTABLE(FITS) gathers the fits of QELFIT into one table
%   with a row per participant (in the order of FITS) and the numeric
%   columns, in order: for each parameter name of the fits (first
%   appearance order over them) the estimate NAME and its standard error
%   NAME_se ("C", "C_se", ..., "C[cue]", "C[cue]_se" for a parameter per
%   condition); then the mean capacity "meanK", "meanK_se" (one pair per
%   condition, "meanK[cue]", when the capacity is per condition); then
%   "logL", "n_free", "AIC", "BIC" and "n_trials". A fixed parameter shows
%   its value with a NaN error; a parameter a participant's model does not
%   have is NaN; a failed fit is NaN but for its trials. Each row's status
%   ('converged', 'not converged' or 'failed') and message (why it failed,
%   or its warnings joined by "; ") come beside the numbers.
%
%   QELGROUPTABLE(FITS) without an output prints the table.
%
%   QELGROUPTABLE(FITS, FILE) writes it to the CSV file FILE: a header line
%   participant, the columns, status, message; then one line per
%   participant, numbers with every digit they need, NaN as an empty
%   field, texts quoted where they hold a comma or a quote. The file is
%   written whole (to a scratch file in the same folder, then renamed) or
%   not at all. It reads back into a spreadsheet, R or pandas as it is.
%
%   Input
%     FITS   A fit result as QELFIT returns it, or a struct array with one
%            element per participant (fits of different models may sit
%            side by side: [fits; other]).
%     FILE   The name of the CSV file to write (replaced if it exists).
%
%   Output: TABLE, a struct with the fields
%     participant  N-by-1 cell array of the participants.
%     columns      1-by-M cell array of the column names above.
%     values       N-by-M, the numbers.
%     status       N-by-1 cell array: 'converged', 'not converged',
%                  'failed'.
%     message      N-by-1 cell array of texts.
%   TABLE.values(:, strcmp(TABLE.columns, 'meanK')) is the mean capacity
%   of every participant.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     fits = qelfit(trials, 'sigma', 0, 'progress', false);
%     table = qelgrouptable(fits);
%     fprintf('%s: meanK %.2f\n', table.participant{1}, ...
%             table.values(1, strcmp(table.columns, 'meanK')));
%     file = [tempname() '.csv'];
%     qelgrouptable(fits, file);
%     delete(file);
%
%   See also QELFIT, QELESTIMATES, QELCONFINT, QELCOMPARE.
if nargin < 1 || nargin > 2
    error('qelgrouptable: expected FITS, and optionally FILE.');
end
if nargin == 2 && ~(ischar(file) && ~isempty(file) && size(file, 1) == 1)
    error('qelgrouptable: FILE must be the name of the CSV file to write.');
end
% The fitting library's table, as Python's group_table and R's
% as.data.frame give it.
t = qelfitfile('table', fit);
t.columns = t.columns(:)';
if nargin == 2
    qelfitfile('write', csv_text(t), file);
elseif nargout == 0
    print_table(t);
end
if nargout > 0
    table = t;
end
end

function text = csv_text(t)
lines = cell(numel(t.participant) + 1, 1);
lines{1} = strjoin(cellfun(@quoted, [{'participant'}, t.columns, {'status', 'message'}], ...
                           'UniformOutput', false), ',');
for r = 1:numel(t.participant)
    cells = arrayfun(@number_text, t.values(r, :), 'UniformOutput', false);
    lines{r + 1} = strjoin([{quoted(t.participant{r})}, cells, {quoted(t.status{r}), quoted(t.message{r})}], ',');
end
text = [strjoin(lines, char(10)) char(10)];
end

function s = quoted(s)
if any(s == ',' | s == '"' | s == char(10) | s == char(13))
    s = ['"' strrep(s, '"', '""') '"'];
end
end

function s = number_text(x)
% The shortest of 15 or 17 significant digits that reads back as x.
if isnan(x)
    s = '';
elseif isinf(x)
    s = sprintf('%g', x);
else
    s = sprintf('%.15g', x);
    if str2double(s) ~= x
        s = sprintf('%.17g', x);
    end
end
end

function print_table(t)
first = max([11, cellfun(@numel, t.participant(:)')]);
fprintf('  %-*s', first, 'participant');
widths = max(10, cellfun(@numel, t.columns) + 1);
for c = 1:numel(t.columns)
    fprintf('%*s', widths(c), t.columns{c});
end
fprintf('  status\n');
for r = 1:numel(t.participant)
    fprintf('  %-*s', first, t.participant{r});
    for c = 1:numel(t.columns)
        if isnan(t.values(r, c))
            fprintf('%*s', widths(c), '-');
        else
            fprintf('%*s', widths(c), sprintf('%.4g', t.values(r, c)));
        end
    end
    fprintf('  %s\n', t.status{r});
end
for r = find(~cellfun(@isempty, t.message(:)'))
    fprintf('  %s: %s\n', t.participant{r}, t.message{r});
end
end
