function test_help
% Every plug-in documents itself where the user looks: `help <name>` prints
% the help file beside the binary, starting with the H1 line that lookfor
% searches, naming the siblings under "See also", while calling <name>
% still runs the binary. The Example section of each help text runs as
% written and prints what its closing comment says it prints.
names = {'qelcorepenc', 'qelcorepwho', 'qelcoreppar', 'qelcorexrddist', 'qelcorexrdpenc'};
for i = 1:numel(names)
    name = names{i};
    if exist(name, 'file') ~= 3
        error('%s: calling it would not run the plug-in binary (exist gives %d).', ...
              name, exist(name, 'file'));
    end
    text = evalc(['help ' name]);
    lines = strsplit(text, char(10), 'CollapseDelimiters', false);

    h1 = regexp(text, ['(?m)^\s*' upper(name) '  \S[^\n]*'], 'match', 'once');
    if isempty(h1)
        error('%s: help prints no H1 line "%s  <summary>".', name, upper(name));
    end
    first = find(~cellfun(@isempty, regexp(lines, ['^\s*' upper(name) '\s'], 'once')), 1);
    earlier = lines(1:first - 1);
    earlier = earlier(~cellfun(@isempty, strtrim(earlier)) & ...
                      cellfun(@isempty, regexp(earlier, 'is a function from the file', 'once')));
    if ~isempty(earlier)
        error('%s: the H1 line is not the first line of the help text.', name);
    end

    check_see_also(name, text, names);

    run_help_example(name, lines);
    check_refusals(name, text);
end
end

function check_refusals(name, text)
% The help lists the refusals of inputs outside the model and names the
% size limits; the inference plug-ins say near the top how they average
% over a Gaussian onset.
messages = {'tau must be a scalar.', 'sigma_t0 must be a scalar.', ...
            'v must hold rates that are finite and not negative.', ...
            'K must hold probabilities between 0 and 1.', ...
            'K must be cumulative: its entries must not decrease.'};
switch name
  case 'qelcorepenc'
    messages = [messages, {'x must be a scalar.', ...
        'v must have at most 23 elements when derivatives are requested, 27 for the probability alone.'}];
  case 'qelcorepwho'
    messages = [messages, {'v must have at most 2000 elements.', ...
        'R must have at most 22 elements when derivatives are requested, 26 for the probability alone.'}];
  case 'qelcoreppar'
    messages = [messages, {'v must have at most 2000 elements.', 'T and D must not share an element.', ...
        'Every element of R must also be in T.', 'R must not list an element twice.', ...
        'R and D together must have at most 22 elements when derivatives are requested, 26 for the probability alone.'}];
  otherwise
    messages = [messages, {'nDenc must be a scalar.', 'v must have at most 2000 elements.', ...
        'T and D must not share an element.', 'Every element of R must also be in T.', ...
        'R must not list an element twice.', 'R and D together must have at most 26 elements.'}];
    top = strjoin(strsplit(text, char(10))(1:25), ' ');
    if isempty(strfind(regexprep(top, '[\s%]+', ' '), 'each factor is averaged over the onset on its own'))
      error('%s: the help does not say near the top that each factor is averaged over the onset on its own.', name);
    end
end
for i = 1:numel(messages)
  if isempty(strfind(text, messages{i}))
    error('%s: the help does not list "%s"', name, messages{i});
  end
end
end
