function test_front_end_help
% Every fitting function documents itself where the user looks: `help
% <name>` prints the help file beside the binary, starting with the H1 line,
% naming the siblings under "See also", while calling <name> runs the
% binary. The Example section of each help text runs as written and prints
% what its closing comment says it prints.

% The trial functions name each other beside the fitting functions.
groups = {{'qelreadtrials', 'qelfit', 'qelloglik', 'qelsimulate', 'qelpredict', 'qellrt'}, ...
          {'qelreadtrials', 'qelwritetrials', 'qelscoretyped'}, {'qelfit', 'qelconfint'}};
for g = 1:numel(groups)
    names = groups{g};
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
        check_see_also(name, text, names);
        for heading = {'Example', 'Errors'}
            if isempty(regexp(text, ['(?m)^\s*' heading{1}], 'once'))
                error('%s: help has no %s section.', name, heading{1});
            end
        end
        run_help_example(name, lines);
    end
end
end
