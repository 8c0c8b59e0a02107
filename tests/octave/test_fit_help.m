function test_fit_help
% The help of the figure and comparison functions is where users look:
% `help <name>` starts with the H1 line that lookfor searches, its See also
% line names functions that exist, and its Example runs as written from
% the repository root, headless (figures are drawn off screen).
names = {'qelplotfit', 'qelplotscore', 'qelplotpositions', 'qelplotcapacity', ...
         'qeldesign', 'qelestimates', 'qelgof', 'qellrtest', 'qelcompare', 'qelgrouptable'};
failures = {};
checked = 0;
saved = [warning('query', 'Octave:gnuplot-graphics'), warning('query', 'print:nogs')];
warning('off', 'Octave:gnuplot-graphics');
warning('off', 'print:nogs');
graphics_toolkit('gnuplot');
visible = get(0, 'defaultfigurevisible');
set(0, 'defaultfigurevisible', 'off');
for i = 1:numel(names)
    name = names{i};
    text = evalc(['help ' name]);
    lines = strsplit(text, char(10));
    body = lines(~cellfun(@isempty, strtrim(lines)) & ...
                 cellfun(@isempty, regexp(lines, 'is a function from the file', 'once')));
    checked += 1;
    if isempty(body) || isempty(regexp(body{1}, ['^\s*' upper(name) '  \S'], 'once'))
        failures{end + 1} = sprintf('%s: help does not start with the H1 line "%s  <summary>".', ...
                                    name, upper(name));
    end
    see_also = regexp(text, 'See also ([^\n]*(\n\s+[A-Z][^\n]*)?)', 'tokens', 'once');
    checked += 1;
    if isempty(see_also)
        failures{end + 1} = sprintf('%s: help has no "See also" line.', name);
        continue;
    end
    for sibling = regexp(see_also{1}, '[A-Z][A-Z_]+', 'match')
        checked += 1;
        if ~exist(lower(sibling{1}), 'file')
            failures{end + 1} = sprintf('%s: "See also" names %s, which does not exist.', name, sibling{1});
        end
    end
    start = find(~cellfun(@isempty, regexp(lines, '^\s*Example\s*$', 'once')), 1);
    stop = find(~cellfun(@isempty, regexp(lines, '^\s*See also', 'once')), 1);
    checked += 1;
    if isempty(start) || stop <= start + 1
        failures{end + 1} = sprintf('%s: help has no Example before "See also".', name);
        continue;
    end
    code = strjoin(strtrim(lines(start + 1:stop - 1)), char(10));
    try
        evalc(code);
    catch err
        failures{end + 1} = sprintf('%s: the Example fails: %s', name, err.message);
    end
    close all;
end
set(0, 'defaultfigurevisible', visible);
warning(saved);
fail_if_any(failures, checked);
end
