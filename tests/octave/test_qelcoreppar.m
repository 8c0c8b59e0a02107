% qelcoreppar, the probability that the targets in the store are exactly R,
% with all its derivatives, against the reference computation of the race:
% display sizes 1 to 7, random splits into targets and distractors, fixed and
% Gaussian onset, tau of either sign, random rates and capacity
% distributions; and the closed forms and sums of small cases.
rand('state', 1601);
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
      [T, D, R] = random_partition(n);
      K = random_capacity(max(numel(R) + numel(D) + 1 + randi([0 1]), 2));
      label = sprintf('n=%d tau=%.4g sigma_t0=%.4g R=%s T=%s D=%s', n, tau, s, ...
                      mat2str(R), mat2str(T), mat2str(D));
      got = cell(1, 6);
      ref = cell(1, 6);
      [got{:}] = qelcoreppar(tau, v, K, R, T, D, s);
      [ref{:}] = race_model_reference('qelcoreppar', tau, v, K, R, T, D, s);
      failures = [failures, compare_probability_outputs(label, got, ref)];
      checked += 1;
    end
  end
end

% No distractor, nothing reported: capacity 0, or no target finished.
v = random_rates(3); K = random_capacity(4); tau = 29;
failures{end+1} = compare_outputs('no distractor, empty report', qelcoreppar(tau, v, K, int32([]), int32(0:2), int32([]), 0), ...
                                  K(1) + (1 - K(1)) * exp(-sum(v) * tau), 1e-12);
% Fixed onset, tau = 0: 1 for an empty report, 0 otherwise, no derivative.
out = cell(1, 6);
[out{:}] = qelcoreppar(0, v, K, int32(1), int32([1 2]), int32(0), 0);
failures{end+1} = compare_outputs('tau = 0', cell2mat(cellfun(@(o) o(:).', out, 'UniformOutput', false)), zeros(1, 1 + 3 + 9 + 1 + 3 + 1), 0);
failures{end+1} = compare_outputs('tau = 0, empty report', qelcoreppar(0, v, K, int32([]), int32([1 2]), int32(0), 0), 1, 0);
checked += 3;

% Over all report lists for fixed targets and distractors the
% probabilities add up to 1, in both onset modes.
v = random_rates(5); T = int32([4 1 2]); D = int32([0 3]);
K = random_capacity(6);
for s = [0 6]
  total = 0;
  for mask = 0:7
    total += qelcoreppar(24, v, K, T(bitget(mask, 1:3) > 0), T, D, s);
  end
  failures{end+1} = compare_outputs(sprintf('sum over all reports, sigma_t0=%g', s), total, 1, 1e-12);
  checked += 1;
end

% The lists may be int32 or whole-number doubles.
[a1, a2, a3] = qelcoreppar(24, v, K, int32([2 4]), T, D, 3);
[b1, b2, b3] = qelcoreppar(24, v, K, [2 4], double(T), double(D), 3);
if !isequal({a1, a2, a3}, {b1, b2, b3})
  failures{end+1} = 'int32 and double lists give different results';
end
checked += 1;

fail_if_any(failures, checked);
