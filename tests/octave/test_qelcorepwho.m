% qelcorepwho, the probability that the store holds exactly R, with all its
% derivatives, against the reference computation of the race: display sizes
% 1 to 7, fixed and Gaussian onset, tau of either sign, report lists from
% empty to the whole display, random rates and capacity distributions; and
% the closed forms of small cases.
rand('state', 1501);
failures = {};
checked = 0;

for n = 1:7
  for s = [0, 2 + 12 * rand]
    taus = [8 + 70 * rand, -6 * rand];
    if s == 0 && mod(n, 2)
      taus(2) = 0;
    end
    for tau = repmat(taus, 1, 2)
      v = random_rates(n);
      switch randi(4)
        case 1
          R = int32(zeros(1, 0));
        case 2
          R = int32(randperm(n) - 1);
        otherwise
          R = int32(randperm(n, randi(n)) - 1);
      end
      if rand < 0.5
        R = R.';
      end
      K = random_capacity(max(min(numel(R), n - 1) + 1 + randi([0 1]), 2));
      label = sprintf('n=%d tau=%.4g sigma_t0=%.4g R=%s', n, tau, s, mat2str(R(:).'));
      got = cell(1, 6);
      ref = cell(1, 6);
      [got{:}] = qelcorepwho(tau, v, K, R, s);
      [ref{:}] = race_model_reference('qelcorepwho', tau, v, K, R, s);
      failures = [failures, compare_probability_outputs(label, got, ref)];
      checked += 1;
    end
  end
end

% Closed forms. Two elements a, b, R = {0}: capacity 2 or more with a
% finished and b not, or capacity 1 with a first, by tau.
a = 0.031; b = 0.047; tau = 37; K = [0.1 0.35];
first = a / (a + b) * (1 - exp(-(a + b) * tau));
failures{end+1} = compare_outputs('two elements', qelcorepwho(tau, [a; b], K, int32(0), 0), ...
                                  (1 - K(2)) * exp(-b * tau) * (1 - exp(-a * tau)) + (K(2) - K(1)) * first, 1e-12);
% Every element reported: capacity of at least n and all finished.
v = random_rates(5); K = random_capacity(5);
failures{end+1} = compare_outputs('whole display', qelcorepwho(tau, v, K, int32(0:4), 0), (1 - K(5)) * prod(1 - exp(-v * tau)), 1e-12);
% Empty report: capacity 0, or nothing finished; with K(1) = 1 exactly 1
% and no derivative.
failures{end+1} = compare_outputs('empty report', qelcorepwho(tau, v, K, int32([]), 0), K(1) + (1 - K(1)) * exp(-sum(v) * tau), 1e-12);
out = cell(1, 6);
[out{:}] = qelcorepwho(tau, v, [1 1], int32([]), 0);
failures{end+1} = compare_outputs('certainly no capacity', cell2mat(cellfun(@(o) o(:).', out, 'UniformOutput', false)), [1, zeros(1, 5 + 25 + 1 + 5 + 1)], 0);
% Fixed onset, tau <= 0: nothing processed.
[out{:}] = qelcorepwho(-2, v, K, int32([1 3]), 0);
failures{end+1} = compare_outputs('tau <= 0', cell2mat(cellfun(@(o) o(:).', out, 'UniformOutput', false)), zeros(1, 1 + 5 + 25 + 1 + 5 + 1), 0);
failures{end+1} = compare_outputs('tau = 0, empty report', qelcorepwho(0, v, K, int32([]), 0), 1, 0);
checked += 6;

% The store holds exactly one set: over every report list the probabilities
% add up to 1, in both onset modes.
v = random_rates(4); K = random_capacity(4);
for s = [0 5]
  total = 0;
  for mask = 0:15
    total += qelcorepwho(12, v, K, int32(find(bitget(mask, 1:4)) - 1), s);
  end
  failures{end+1} = compare_outputs(sprintf('sum over all reports, sigma_t0=%g', s), total, 1, 1e-12);
  checked += 1;
end

% The list may be a row or a column, int32 or whole-number doubles.
v = random_rates(4); K = random_capacity(4);
[a1, a2, a3] = qelcorepwho(20, v, K, int32([3 0 2]), 4);
[b1, b2, b3] = qelcorepwho(20, v, K, int32([3; 0; 2]), 4);
[c1, c2, c3] = qelcorepwho(20, v, K, [3 0 2], 4);
if !isequal({a1, a2, a3}, {b1, b2, b3}, {c1, c2, c3})
  failures{end+1} = 'row, column and double lists give different results';
end
checked += 1;

fail_if_any(failures, checked);
