function test_option_checks
% The fit options refused up front with the messages of the fitting
% library's one table (the same as Python's): no truthiness, truncation or
% rescaling; [] for a default, every other value checked; options in a cell
% array named as such.
failures = {};
checked = 0;
t = qelreadtrials(fullfile('examples', 'data', 'example_trials.csv'));
range = @(name, low, high) sprintf('Option %s must be a whole number from %d to %d.', name, low, high);
cases = {
  {'C', 0}, 'Option C must be positive.'
  {'C', '40'}, 'Option C must be a finite real scalar.'
  {'C', [40 50]}, 'Option C must be a finite real scalar.'
  {'alpha', -1}, 'Option alpha must not be negative.'
  {'sigma', -1}, 'Option sigma must not be negative.'
  {'mu', -1}, 'Option mu must not be negative.'
  {'t0', NaN}, 'Option t0 must be a finite real scalar.'
  {'t0', -2e100}, 'Option t0 is beyond the model''s longest time, 1e100 ms.'
  {'tolerance', 0}, 'Option tolerance must be positive.'
  {'equal_weights', 'no'}, 'Option equal_weights must be true or false.'
  {'equal_weights', 2}, 'Option equal_weights must be true or false.'
  {'progress', 'yes'}, 'Option progress must be true or false.'
  {'kmax', 2.7}, range('kmax', 0, 4)
  {'kmax', -1}, range('kmax', 0, 4)
  {'kmax', 5}, range('kmax', 0, 4)
  {'starts', 1.5}, range('starts', 1, 1000)
  {'seed', -1}, range('seed', 0, 4294967295)
  {'seed', 2^32}, range('seed', 0, 4294967295)
  {'threads', NaN}, range('threads', 0, 1024)
  {'max_iterations', '200'}, range('max_iterations', 1, 1000000)
  {'w', [0.3 0.3 0.3 0.3]}, 'Option w adds up to 1.2; its values must add up to 1.'
  {'w', [0.5 0.5]}, 'Option w has 2 entries; it needs 4, one weight per position.'
  {'w', [0.5 0.5 -0.25 0.25]}, 'Option w must hold finite non-negative values adding up to 1.'
  {'w', 0.25 * ones(2)}, 'Option w must be a real double vector.'
  {'capacity', [1 1 1 1 1]}, 'Option capacity adds up to 5; its values must add up to 1.'
  {'capacity', [0.2 0.2 0.2 0.2 0.1 0.1]}, ['Option capacity has 6 entries; it holds P(K = 0) .. P(K = kmax) ' ...
                                           'with kmax at most 4, the number of positions.']
  {'capacity', [0.25 0.25 0.25 0.25], 'kmax', 2}, 'Option capacity has 4 entries but kmax is 2; it needs kmax + 1.'
  {'w', [0.25 0.25 0.25 0.25], 'equal_weights', true}, ...
      'Options w and equal_weights both fix the weights; give one of them.'
  {'capacity_model', 'One'}, 'Option capacity_model must be ''free'', ''one'' or ''mean''.'
  {'capacity_model', true}, 'Option capacity_model must be ''free'', ''one'' or ''mean''.'
  {'per_condition', 'C', 'fixed_by_condition', struct('condition', 'cue', 'alpha', -1)}, ...
      'Option fixed_by_condition(1).alpha must not be negative.'
  {{'sigma', 0}}, ['Options come as name/value pairs (''sigma'', 0, ...) or as one struct, not as a cell ' ...
                   'array; to pass a cell c of them, give c{:}.']
};
for i = 1:rows(cases)
  options = cases{i, 1};
  checked += 1;
  got = error_message_of(@() qelfit(t, options{:}));
  expected = ['qelfit: ' cases{i, 2}];
  if ~strcmp(got, expected)
    failures{end + 1} = sprintf('options %s: "%s", expected "%s"', disp_options(options), got, expected);
  end
end

% A value of the wrong class has its own identifier, a bad value another.
for given = {{{'C', '40'}, 'qel:type'}, {{'equal_weights', 'no'}, 'qel:type'}, {{'w', 0.25 * ones(2)}, 'qel:type'}, ...
             {{'C', 0}, 'qel:value'}, {{'kmax', 2.7}, 'qel:value'}}
  options = given{1}{1};
  checked += 1;
  try
    qelfit(t, options{:});
    failures{end + 1} = sprintf('options %s: accepted', disp_options(options));
  catch err
    if ~strcmp(err.identifier, given{1}{2})
      failures{end + 1} = sprintf('options %s: identifier "%s", expected "%s"', disp_options(options), ...
                                  err.identifier, given{1}{2});
    end
  end
end

% Defaults as [] and exact values as given.
p01 = qelreadtrials(fullfile('examples', 'data', 'example_trials.csv'));
keep = strcmp(p01.participant, 'p01');
for f = fieldnames(p01)'
  p01.(f{1}) = p01.(f{1})(keep, :);
end
plain = qelfit(p01, 'sigma', 0, 'kmax', [], 'w', [], 'progress', false);
same = qelfit(p01, 'sigma', 0, 'kmax', 4, 'equal_weights', false, 'starts', 1, 'progress', 0);
fixed = qelfit(p01, 'sigma', 0, 'w', [0.1 0.2 0.3 0.4], 'progress', false);
checked += 2;
if plain.loglik ~= same.loglik
  failures{end + 1} = sprintf('[] for a default: log L %.15g and %.15g', plain.loglik, same.loglik);
end
if ~isequal(fixed.estimates.w, [0.1 0.2 0.3 0.4])
  failures{end + 1} = sprintf('fixed weights taken as %s', mat2str(fixed.estimates.w));
end
fail_if_any(failures, checked);
end

function s = disp_options(options)
  s = strtrim(disp(options));
  s = strrep(s, "\n", ' ');
end
