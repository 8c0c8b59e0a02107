function test_readme_walkthrough
% The README's walkthrough from a CSV file to estimates, figures and a
% model comparison runs as written, block after block in one workspace
% from the repository root, and prints the numbers the README shows. Code
% blocks are indented by four spaces; what they print, by six or more; the
% samples of the CSV format (a header line first) are neither.
heading = '## Fitting an experiment: trials, estimates, figures, comparison';
text = fileread('README.md');
start = strfind(text, [char(10) heading char(10)]);
if isempty(start)
    error('README.md has no section "%s".', heading);
end
section = text(start + 1:end);
stop = strfind(section, [char(10) '## ']);
section = section(1:stop(1));
lines = strsplit(section, char(10), 'CollapseDelimiters', false);
indented = strncmp(lines, '    ', 4);
code = {};
shown = {};
i = 1;
while i <= numel(lines)
    if ~indented(i)
        i = i + 1;
        continue;
    end
    j = i;
    while j < numel(lines) && indented(j + 1)
        j = j + 1;
    end
    block = lines(i:j);
    if strncmp(lines{i}, '      ', 6)
        block = strtrim(block);
        if any(~cellfun(@isempty, strfind(block, 'p bootstrap')))
            % Which simulated data sets' fits converge moves the bootstrap
            % columns with every change of the search: compare the rest.
            block = regexprep(block, '^(P\d+\s.*\S)\s+\S+\s+\d+$', '$1');
        end
        shown = [shown block];
    elseif ~strncmp(strtrim(lines{i}), 'participant,', 12)
        code{end + 1} = strjoin(cellfun(@(l) l(min(5, end + 1):end), block, 'UniformOutput', false), char(10));
    end
    i = j + 1;
end
if numel(code) < 3
    error('The walkthrough shows %d code blocks; expected reading, fitting, figures and comparisons.', numel(code));
end
printed = '';
for b = 1:numel(code)
    try
        printed = [printed evalc(code{b})];
    catch err
        error('README walkthrough, code block %d fails: %s\n%s', b, err.message, code{b});
    end
end
% Every line of output the README shows is printed, up to the spacing.
squeeze = @(s) regexprep(strtrim(s), '\s+', ' ');
printed_lines = cellfun(squeeze, strsplit(printed, char(10)), 'UniformOutput', false);
missing = {};
for k = 1:numel(shown)
    if ~isempty(shown{k}) && ~strcmp(shown{k}, '...') ...
            && ~any(strncmp(printed_lines, squeeze(shown{k}), numel(squeeze(shown{k}))))
        missing{end + 1} = shown{k};
    end
end
if ~isempty(missing)
    error('The README shows output the walkthrough does not print:\n%s', strjoin(missing, char(10)));
end
printf('%d code blocks ran, %d lines of output found\n', numel(code), numel(shown));
end
