% qelcorexrddist, the probability that the store holds exactly the targets R
% and nDenc distractors, with its two capacity terms, against the reference
% computation of the race: display sizes 1 to 7, random splits into targets
% and distractors, every feasible nDenc, fixed and Gaussian onset, tau of
% either sign, random rates and capacity distributions; and its known
% values and early returns.
rand('state', 1701);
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
      [T, D, R] = random_partition(n, true);
      for nDenc = 0:min(numel(D) + 1, n - numel(R))
        K = random_capacity(max(numel(R) + nDenc + 1 + randi([0 1]), 2));
        label = sprintf('n=%d tau=%.4g sigma_t0=%.4g R=%s T=%s D=%s nDenc=%d', n, tau, s, ...
                        mat2str(R), mat2str(T), mat2str(D), nDenc);
        [p, pn, pf] = qelcorexrddist(tau, v, K, R, T, D, s, nDenc);
        [rp, rpn, rpf] = race_model_reference('qelcorexrddist', tau, v, K, R, T, D, s, nDenc);
        failures{end+1} = compare_outputs([label ' p'], p, rp, 1e-9);
        failures{end+1} = compare_outputs([label ' p_notfull'], pn, rpn, 1e-9);
        failures{end+1} = compare_outputs([label ' p_full'], pf, rpf, 1e-9);
        checked += 1;
      end
    end
  end
end

% Known values (six significant digits).
v = [0.03; 0.05; 0.02; 0.04; 0.01; 0.06];
T = int32([0 1 2]); D = int32([3 4 5]); R = int32([0 1]);
K = [0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97];
[p, pn, pf] = qelcorexrddist(40, v, K, R, T, D, 0, 1);
failures{end+1} = compare_outputs('known, fixed onset', [p, pn, pf], [0.0741278, 0.4, 0.0482261, 0.25, 0.219350], 5e-6);
[p, pn, pf] = qelcorexrddist(40, v, K, R, T, D, 10, 1);
failures{end+1} = compare_outputs('known, sigma_t0 10', [p, pn, pf], [0.0737506, 0.4, 0.0521537, 0.25, 0.211557], 5e-6);
% nDenc is truncated toward zero; lists may be whole-number doubles.
failures{end+1} = compare_outputs('nDenc 2.9 is 2', qelcorexrddist(40, v, K, R, T, D, 0, 2.9), qelcorexrddist(40, v, K, R, T, D, 0, 2), 0);
failures{end+1} = compare_outputs('nDenc -0.5 is 0', qelcorexrddist(40, v, K, R, T, D, 0, -0.5), qelcorexrddist(40, v, K, R, T, D, 0, 0), 0);
[a1, a2, a3] = qelcorexrddist(40, v, K, R, T, D, 10, 1);
[b1, b2, b3] = qelcorexrddist(40, v, K, double(R), double(T), double(D), 10, 1);
if !isequal({a1, a2, a3}, {b1, b2, b3})
  failures{end+1} = 'int32 and double lists give different results';
end
% Early returns: no distractor listed, or a fixed onset with tau <= 0: 1 for
% nDenc = 0, else 0, with both pairs zero.
[p, pn, pf] = qelcorexrddist(40, v(1:3), K, R, T, int32([]), 0, 0);
failures{end+1} = compare_outputs('no distractor, nDenc 0', [p, pn, pf], [1 0 0 0 0], 0);
[p, pn, pf] = qelcorexrddist(40, v(1:3), K, R, T, int32([]), 5, 1);
failures{end+1} = compare_outputs('no distractor, nDenc 1', [p, pn, pf], [0 0 0 0 0], 0);
[p, pn, pf] = qelcorexrddist(-1, v, K, R, T, D, 0, 1);
failures{end+1} = compare_outputs('tau <= 0, nDenc 1', [p, pn, pf], [0 0 0 0 0], 0);
% Capacity certainly above N: the result is A; certainly N: it is B.
[p, pn] = qelcorexrddist(40, v, [0 0 0 0 1 1 1], R, T, D, 10, 1);
failures{end+1} = compare_outputs('capacity above N', p, pn(2), 0);
[p, ~, pf] = qelcorexrddist(40, v, [0 0 0 1 1 1 1], R, T, D, 10, 1);
failures{end+1} = compare_outputs('capacity exactly N', p, pf(2), 0);
checked += 10;

% Over every outcome (R within T, nDenc = 0 .. numel(D)) the terms add up to
% 1 - K(1) with a fixed onset (an empty store of capacity 0 is not counted),
% and, as the help says, to 0.253 under a Gaussian onset, where each factor
% is averaged over the onset on its own; the reference agrees.
for s = [0 10]
  total = 0;
  reference = 0;
  for bits = 0:7
    Rb = T(logical(bitget(bits, 1:3)));
    for nDenc = 0:3
      total += qelcorexrddist(5, v, K, Rb, T, D, s, nDenc);
      reference += race_model_reference('qelcorexrddist', 5, v, K, Rb, T, D, s, nDenc);
    end
  end
  expected = 1 - K(1);
  if s > 0
    expected = 0.253;
  end
  failures{end+1} = compare_outputs(sprintf('sum over all outcomes, sigma_t0 %g', s), total, expected, 2e-3 * (s > 0) + 1e-12);
  failures{end+1} = compare_outputs(sprintf('sum over all outcomes against the reference, sigma_t0 %g', s), total, reference, 1e-9);
  checked += 2;
end

fail_if_any(failures, checked);
