function run_help_example(name, lines)
% Runs the Example section of the help text `lines` (a cell of lines) of
% function `name`: the lines after the "Example" heading up to the first
% blank line, whose closing comment lines hold the expected output; an
% error names the function where it fails or prints something else.
start = find(~cellfun(@isempty, regexp(lines, '^\s*Example\s*$', 'once')), 1);
if isempty(start)
    error('%s: help has no Example section.', name);
end
stop = start + find(cellfun(@isempty, strtrim(lines(start + 1:end))), 1);
block = strtrim(lines(start + 1:stop - 1));
is_comment = strncmp(block, '%', 1);
code = strjoin(block(~is_comment), char(10));
expected = regexprep(block(is_comment), '^%\s*', '');
if isempty(code) || isempty(expected)
    error('%s: the Example section needs code and a closing comment with its output.', name);
end

try
    printed = evaluate(code);
catch err
    error('%s: the help example fails: %s', name, err.message);
end
printed = strtrim(strsplit(strtrim(printed), char(10)));
if ~isequal(printed, expected)
    error('%s: the help example prints\n  %s\nbut its comment says\n  %s', name, ...
          strjoin(printed, '\n  '), strjoin(expected, '\n  '));
end
end

function printed = evaluate(example_code__)
% A workspace of its own, so that the example's variables clash with none.
printed = evalc(example_code__);
end
