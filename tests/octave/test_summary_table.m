function test_summary_table
% qelestimates prints the fitting library's summary rows: estimates rounded
% to their standard error's second significant digit and one note per
% parameter, the same texts as the Python and R summaries of the same
% saved fits (P1: a free capacity, sigma fixed, mu not estimated; P2: the
% capacity model mean).
failures = {};
checked = 0;
fits = qelloadfit('tests/fit/data/summary_cases.txt');
lines = strsplit(evalc('qelestimates(fits)'), "\n");
cases = {
    'C', '49.7 (4.5)', '25.6 (2.0)'                     % free
    'w1', '0.267 (0.023)', '0.151 (0.018)'
    'pK0', '0 at bound', '0 derived'                    % at bound; of the mean
    'pK4', '0.41 (0.11)', '0.70 (0.28) derived'
    'sigma', '0 fixed', '0 fixed'                       % fixed
    'mu', '0 not estimated', '0 not estimated'          % all trials masked
    'meanK', '3.33 (0.19) derived', '4.30 (0.28)'       % derived; estimated
};
for i = 1:size(cases, 1)
    checked += 1;
    row = {};
    for j = 1:numel(lines)
        cells = strtrim(regexp(lines{j}, '\s{2,}', 'split'));
        cells = cells(~cellfun(@isempty, cells));
        if ~isempty(cells) && strcmp(cells{1}, cases{i, 1})
            row = cells;
        end
    end
    if ~isequal(row, cases(i, :))
        failures{end + 1} = sprintf('the row %s reads "%s", expected "%s".', cases{i, 1}, strjoin(row, '" "'), ...
                                    strjoin(cases(i, :), '" "'));
    end
end
% The figures' titles round alike.
checked += 1;
titles = qelfitfile('rounded', [0.5208 4567.8 3.14159], [0.0999 123.4 NaN]);
if ~isequal(titles, {'0.52 ± 0.10', '4570 ± 120', '3.142'})
    failures{end + 1} = sprintf('rounded beside their errors: %s.', strjoin(titles, ', '));
end
fail_if_any(failures, checked);
end
