% qelcorexrdpenc, the probability that the store holds exactly the targets R
% and nDenc distractors, a given one among them, with its two capacity terms,
% against the reference computation of the race: display sizes 1 to 7,
% random splits into targets and distractors, every nDenc and every required
% distractor, fixed and Gaussian onset, tau of either sign, random rates and
% capacity distributions; and its known values.
rand('state', 1801);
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
      for nDenc = 0:numel(D)
        K = random_capacity(max(numel(R) + nDenc + 1 + randi([0 1]), 2));
        for xd = 0:numel(D)-1
          label = sprintf('n=%d tau=%.4g sigma_t0=%.4g R=%s T=%s D=%s nDenc=%d xd=%d', n, tau, s, ...
                          mat2str(R), mat2str(T), mat2str(D), nDenc, xd);
          [p, pn, pf] = qelcorexrdpenc(tau, v, K, R, T, D, s, nDenc, xd);
          [rp, rpn, rpf] = race_model_reference('qelcorexrdpenc', tau, v, K, R, T, D, s, nDenc, xd);
          failures{end+1} = compare_outputs([label ' p'], p, rp, 1e-9);
          failures{end+1} = compare_outputs([label ' p_notfull'], pn, rpn, 1e-9);
          failures{end+1} = compare_outputs([label ' p_full'], pf, rpf, 1e-9);
          checked += 1;
        end
      end
    end
  end
end

% Known values (six significant digits); with a fixed onset the three
% required distractors together count each stored one once.
v = [0.03; 0.05; 0.02; 0.04; 0.01; 0.06];
T = int32([0 1 2]); D = int32([3 4 5]); R = int32([0 1]);
K = [0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97];
[p, pn, pf] = qelcorexrdpenc(40, v, K, R, T, D, 0, 1, 0);
failures{end+1} = compare_outputs('known, fixed onset', [p, pn, pf], [0.0239196, 0.00527064, 0.0186490], 5e-6);
[p, pn, pf] = qelcorexrdpenc(40, v, K, R, T, D, 10, 1, 0);
failures{end+1} = compare_outputs('known, sigma_t0 10', [p, pn, pf], [0.0238799, 0.00587063, 0.0180093], 5e-6);
total = qelcorexrdpenc(40, v, K, R, T, D, 0, 1, 0) + qelcorexrdpenc(40, v, K, R, T, D, 0, 1, 1) + qelcorexrdpenc(40, v, K, R, T, D, 0, 1, 2);
failures{end+1} = compare_outputs('sum over the required distractor', total, 0.0741278, 5e-6);
total = 0;
for xd = 0:2
  total += qelcorexrdpenc(40, v, K, int32(1), T, D, 0, 2, xd);
end
failures{end+1} = compare_outputs('sum over xd, nDenc 2', total, 2 * qelcorexrddist(40, v, K, int32(1), T, D, 0, 2), 1e-12);
% nDenc and xd are truncated toward zero; lists may be whole-number doubles.
failures{end+1} = compare_outputs('nDenc 2.9 is 2', qelcorexrdpenc(40, v, K, R, T, D, 0, 2.9, 1), qelcorexrdpenc(40, v, K, R, T, D, 0, 2, 1), 0);
failures{end+1} = compare_outputs('xd -0.5 is 0', qelcorexrdpenc(40, v, K, R, T, D, 0, 1, -0.5), qelcorexrdpenc(40, v, K, R, T, D, 0, 1, 0), 0);
[a1, a2, a3] = qelcorexrdpenc(40, v, K, R, T, D, 10, 1, 2);
[b1, b2, b3] = qelcorexrdpenc(40, v, K, double(R), double(T), double(D), 10, 1, 2);
if !isequal({a1, a2, a3}, {b1, b2, b3})
  failures{end+1} = 'int32 and double lists give different results';
end
% Fixed onset, tau <= 0: three zeros, also for nDenc = 0.
[p, pn, pf] = qelcorexrdpenc(0, v, K, R, T, D, 0, 0, 1);
failures{end+1} = compare_outputs('tau <= 0', [p, pn, pf], [0 0 0], 0);
checked += 8;

% Over every outcome (R within T, every nDenc, every xd, a set of nDenc >= 1
% distractors counted once per member) the terms add up to 1 - K(1) with a
% fixed onset, as those of qelcorexrddist do, and, as the help says, to
% 0.337 under a Gaussian onset, where each factor is averaged over the onset
% on its own; the reference agrees.
for s = [0 10]
  total = 0;
  reference = 0;
  for bits = 0:7
    Rb = T(logical(bitget(bits, 1:3)));
    total += qelcorexrdpenc(5, v, K, Rb, T, D, s, 0, 0);
    reference += race_model_reference('qelcorexrdpenc', 5, v, K, Rb, T, D, s, 0, 0);
    for nDenc = 1:3
      for xd = 0:2
        total += qelcorexrdpenc(5, v, K, Rb, T, D, s, nDenc, xd) / nDenc;
        reference += race_model_reference('qelcorexrdpenc', 5, v, K, Rb, T, D, s, nDenc, xd) / nDenc;
      end
    end
  end
  expected = 1 - K(1);
  if s > 0
    expected = 0.337;
  end
  failures{end+1} = compare_outputs(sprintf('sum over all outcomes, sigma_t0 %g', s), total, expected, 2e-3 * (s > 0) + 1e-12);
  failures{end+1} = compare_outputs(sprintf('sum over all outcomes against the reference, sigma_t0 %g', s), total, reference, 1e-9);
  checked += 2;
end

fail_if_any(failures, checked);
