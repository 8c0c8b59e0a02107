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

    see_also = regexp(text, '(?m)^\s*See also ([^\n]*)', 'tokens', 'once');
    if isempty(see_also)
        error('%s: help has no "See also" line.', name);
    end
    for sibling = setdiff(names, {name})
        if isempty(strfind(see_also{1}, upper(sibling{1})))
            error('%s: "See also" does not name %s.', name, upper(sibling{1}));
        end
    end

    run_example(name, lines);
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

function run_example(name, lines)
% The Example section: the lines after the "Example" heading up to the
% first blank line. Its closing comment lines hold the expected output.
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
