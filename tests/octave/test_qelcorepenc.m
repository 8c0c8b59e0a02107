% qelcorepenc, the probability that one element is encoded, with all its
% derivatives, against the reference computation of the race: display sizes
% 1 to 7, fixed and Gaussian onset, tau of either sign, random rates and
% capacity distributions (with ties, zeros and a final 1); and its known
% values.
rand('state', 1401);
failures = {};
checked = 0;

% Known values.
v = [0.03; 0.05; 0.02];
[p, d_v] = qelcorepenc(50, v, [0.1 0.4 0.8], 0, 0);
failures{end+1} = compare_outputs('known, fixed onset', p, 0.49312836088, 1e-10);
failures{end+1} = compare_outputs('known gradient', d_v, [8.6533902; -1.4154192; -3.1331003], 2e-8);
failures{end+1} = compare_outputs('known, sigma_t0 10', qelcorepenc(50, v, [0.1 0.4 0.8], 0, 10), 0.48754628946, 1e-10);
failures{end+1} = compare_outputs('known, K ends at 1', qelcorepenc(50, v, [0.1 0.4 1.0], 1, 0), 0.63477202029, 1e-10);
failures{end+1} = compare_outputs('known, one element', qelcorepenc(20, 0.05, [0.3 1], 0, 0), 0.7 * (1 - exp(-1)), 1e-12);
failures{end+1} = compare_outputs('known, tau -5 Gaussian', qelcorepenc(-5, v, [0.1 0.4 0.8], 1, 10), 0.065155592, 1e-8);
failures{end+1} = compare_outputs('x = 2.7 is element 2', qelcorepenc(50, v, [0.1 0.4 0.8], 2.7, 0), qelcorepenc(50, v, [0.1 0.4 0.8], 2, 0), 0);
checked += 7;

for n = 1:7
  for s = [0, 2 + 12 * rand]
    taus = [8 + 70 * rand, -6 * rand];
    if s == 0 && mod(n, 2)
      taus(2) = 0;
    end
    for tau = repmat(taus, 1, 2)
      v = random_rates(n);
      K = random_capacity(max(n, 2) + randi([0 1]));
      x = randi(n) - 1;
      label = sprintf('n=%d tau=%.4g sigma_t0=%.4g x=%d', n, tau, s, x);
      got = cell(1, 6);
      ref = cell(1, 6);
      [got{:}] = qelcorepenc(tau, v, K, x, s);
      [ref{:}] = race_model_reference('qelcorepenc', tau, v, K, x, s);
      failures = [failures, compare_probability_outputs(label, got, ref)];
      checked += 1;
    end
  end
end

fail_if_any(failures, checked);
