% Every class of bad input sent to every argument of each plug-in: each call
% ends in an error (never a crash, never a number) whose message carries the
% plug-in's name and names the argument at fault; wrong argument and output
% counts likewise. Afterwards the session computes exactly what it computed
% before.
failures = {};
checked = 0;
v3 = [0.03; 0.05; 0.02];
v6 = [0.03; 0.05; 0.02; 0.04; 0.01; 0.06];
K7 = [0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97];
plugins = {
  'qelcorepenc', {50, v3, [0.1 0.4 0.8], 1, 10}, {'tau', 'v', 'K', 'x', 'sigma_t0'}, ...
      {'scalar', 'rates', 'capacity', 'index', 'scalar'}, 6
  'qelcorepwho', {50, v3, [0.1 0.4 0.8], int32([0 2]), 10}, {'tau', 'v', 'K', 'R', 'sigma_t0'}, ...
      {'scalar', 'rates', 'capacity', 'list', 'scalar'}, 6
  'qelcoreppar', {50, v3, [0.1 0.4 0.8], int32(0), int32([0 1]), int32(2), 10}, ...
      {'tau', 'v', 'K', 'R', 'T', 'D', 'sigma_t0'}, ...
      {'scalar', 'rates', 'capacity', 'list', 'list', 'list', 'scalar'}, 6
  'qelcorexrddist', {40, v6, K7, int32([0 1]), int32([0 1 2]), int32([3 4 5]), 10, 1}, ...
      {'tau', 'v', 'K', 'R', 'T', 'D', 'sigma_t0', 'nDenc'}, ...
      {'scalar', 'rates', 'capacity', 'list', 'list', 'list', 'scalar', 'count'}, 3
  'qelcorexrdpenc', {40, v6, K7, int32([0 1]), int32([0 1 2]), int32([3 4 5]), 10, 1, 2}, ...
      {'tau', 'v', 'K', 'R', 'T', 'D', 'sigma_t0', 'nDenc', 'xd'}, ...
      {'scalar', 'rates', 'capacity', 'list', 'list', 'list', 'scalar', 'count', 'count'}, 3
};

% Every output of a good call of each plug-in, before anything goes wrong.
before = cell(rows(plugins), 1);
for i = 1:rows(plugins)
  [name, base, ~, ~, most] = plugins{i, :};
  out = cell(1, most);
  [out{:}] = feval(name, base{:});
  before{i} = out;
end

% One error, the plug-in's name in front, the argument named.
function msg = check_error(name, f, nout, argument, label)
  msg = '';
  got = error_message_of(f, nout);
  prefix = [name ': '];
  if strcmp(got, '(no error)')
    msg = sprintf('%s, %s: no error', name, label);
  elseif !strncmp(got, prefix, numel(prefix)) || numel(got) <= numel(prefix)
    msg = sprintf('%s, %s: "%s" does not come from the plug-in', name, label, got);
  elseif !isempty(argument) && isempty(regexp(got(numel(prefix)+1:end), ['(^|\W)' argument '(\W|$)'], 'once'))
    msg = sprintf('%s, %s: "%s" does not name %s', name, label, got, argument);
  end
end

for i = 1:rows(plugins)
  [name, base, names, kinds, most] = plugins{i, :};
  fun = str2func(name);
  n = numel(base{2});
  for k = 1:numel(base)
    values = bad_values(kinds{k}, base{k}, n);
    for j = 1:rows(values)
      args = with_argument(base, k, values{j, 2});
      label = sprintf('%s %s', names{k}, values{j, 1});
      failures{end+1} = check_error(name, @() fun(args{:}), 1, names{k}, label);
      checked += 1;
    end
  end
  % Argument and output counts.
  counts = {'no input', {}, 1; 'one input too few', base(1:end-1), 1; ...
            'one input too many', [base, {1}], 1; 'far too many inputs', [base, base], 1; ...
            'one output too many', base, most + 1; 'far too many outputs', base, most + 10};
  for j = 1:rows(counts)
    args = counts{j, 2};
    failures{end+1} = check_error(name, @() fun(args{:}), counts{j, 3}, 'arguments', counts{j, 1});
    checked += 1;
  end
end

% Scalars of another numeric class are read as their value.
out = cell(1, 6);
[out{:}] = qelcorepenc(single(50), v3, [0.1 0.4 0.8], int32(1), int8(10));
if !isequal(out, before{1})
  failures{end+1} = 'qelcorepenc: single tau, int32 x and int8 sigma_t0 give another result';
end
checked += 1;

% The session goes on and computes what it did before.
for i = 1:rows(plugins)
  [name, base, ~, ~, most] = plugins{i, :};
  out = cell(1, most);
  [out{:}] = feval(name, base{:});
  if !isequal(out, before{i})
    failures{end+1} = sprintf('%s: a good call gives another result after the bad ones', name);
  end
  checked += 1;
end

fail_if_any(failures, checked);
