function test_front_end_help
% Every fitting function documents itself where the user looks: `help
% <name>` prints the help file beside the binary, starting with the H1 line,
% naming the siblings under "See also", while calling <name> runs the
% binary. The Example section of each help text runs as written and prints
% what its closing comment says it prints.
names = {'qelreadtrials', 'qelfit', 'qelloglik', 'qelsimulate', 'qelpredict'};
for i = 1:numel(names)
    name = names{i};
    if exist(name, 'file') ~= 3
        error('%s: calling it would not run the binary (exist gives %d).', name, exist(name, 'file'));
    end
    text = evalc(['help ' name]);
    lines = strsplit(text, char(10), 'CollapseDelimiters', false);
    first = find(~cellfun(@isempty, strtrim(lines)) & ...
                 cellfun(@isempty, regexp(lines, 'is a function from the file', 'once')), 1);
    if isempty(first) || isempty(regexp(lines{first}, ['^\s*' upper(name) '  \S'], 'once'))
        error('%s: help does not start with the H1 line "%s  <summary>".', name, upper(name));
    end
    see_also = regexp(text, '(?m)^\s*See also ([^\n]*)', 'tokens', 'once');
    if isempty(see_also)
        error('%s: help has no "See also" line.', name);
    end
    for sibling = setdiff(names, {name})
        if isempty(strfind(see_also{1}, upper(sibling{1})))
            error('%s: "See also" does not name %s.', name, upper(sibling{1}));
        end
    end
    for heading = {'Example', 'Errors'}
        if isempty(regexp(text, ['(?m)^\s*' heading{1}], 'once'))
            error('%s: help has no %s section.', name, heading{1});
        end
    end
    run_example(name, lines);
end
end

function run_example(name, lines)
% The lines after the "Example" heading up to the first blank line; its
% closing comment lines hold the expected output.
start = find(~cellfun(@isempty, regexp(lines, '^\s*Example\s*$', 'once')), 1);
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
