% The reference computation of the race itself (race_model_reference and its
% helpers), checked before any plug-in is compared with it: against the
% finished-set Markov chain solved with expm, against adaptive quadrature of
% the onset average, against closed forms worked out by hand for one and two
% elements, against probabilities that must add up to 1, and against the
% values known for the inference plug-ins.
rand('state', 20231);
failures = {};
checked = 0;
chk = @(label, got, ref, rtol) compare_outputs(label, got, ref, rtol, 1e-6);

% The product lattice is the first row of expm(Q u) of the whole chain, with
% its time derivatives; entering a set is reaching it with the set made
% absorbing; the time spent in each set is the integral of the first row.
for n = [1 3 5]
  v = random_rates(n);
  Q = finished_set_generator(v);
  N = 2^n;
  tau = 20 + 60 * rand;
  E = expm(Q * tau);
  F = race_set_functionals(v, tau, 0);
  failures{end+1} = chk(sprintf('n=%d finished vs expm', n), F.finished, [E(1, :).', (E * Q)(1, :).', (E * Q^2)(1, :).'], 1e-12);
  big = expm([Q, eye(N); zeros(N), zeros(N)] * tau);
  failures{end+1} = chk(sprintf('n=%d dwell vs expm', n), F.dwell(:, 1), big(1, N+1:end).', 1e-12);
  entered = zeros(N, 2);
  for r = 1:N
    Qr = Q;
    Qr(r, :) = 0;
    Er = expm(Qr * tau);
    entered(r, :) = [Er(1, r), (Er * Qr)(1, r)];
  end
  failures{end+1} = chk(sprintf('n=%d entered vs absorbing expm', n), F.entered(:, 1:2), entered, 1e-12);
  checked += 3;
end

% Gaussian onset: each average against adaptive quadrature over the
% processing time of the fixed-onset chain, nothing processed for an onset
% after tau.
v = random_rates(3);
Q = finished_set_generator(v);
for tau = [35, -4]
  s = 8;
  F = race_set_functionals(v, tau, s);
  dens = @(u) exp(-(tau - u).^2 / (2 * s^2)) / (s * sqrt(2 * pi));
  late = 0.5 * erfc(tau / (s * sqrt(2)));
  fin = zeros(8, 1);
  ent = zeros(8, 1);
  for r = 1:8
    Qr = Q;
    Qr(r, :) = 0;
    pick = @(M, i) M(1, i);
    fin(r) = quadgk(@(u) arrayfun(@(w) dens(w) * pick(expm(Q * w), r), u), 0, Inf, 'AbsTol', 1e-15, 'RelTol', 1e-13);
    ent(r) = quadgk(@(u) arrayfun(@(w) dens(w) * pick(expm(Qr * w), r), u), 0, Inf, 'AbsTol', 1e-15, 'RelTol', 1e-13);
  end
  fin(1) += late;
  ent(1) = 1;
  failures{end+1} = chk(sprintf('tau=%g Gaussian finished vs quadgk', tau), F.finished(:, 1), fin, 1e-10);
  failures{end+1} = chk(sprintf('tau=%g Gaussian entered vs quadgk', tau), F.entered(:, 1), ent, 1e-10);
  failures{end+1} = chk(sprintf('tau=%g late onset', tau), F.late(1), late, 1e-13);
  checked += 3;
end

% The store holds exactly one set: over all sets the probabilities add up to
% 1 and their tau derivatives to 0; and the encoding probability of x, taken
% as x finishing with room in the store, equals the sum over the sets
% holding x.
for n = [1 2 4 6]
  for s = [0 6]
    for tau = [30, -3]
      v = random_rates(n);
      K = random_capacity(n)(:);
      F = race_set_functionals(v, tau, s);
      sizes = set_sizes(n);
      total = zeros(1, 3);
      x = randi(n) - 1;
      holding_x = zeros(1, 3);
      for r = 1:2^n
        p = store_content_probability(F, K, r, sizes(r), n);
        total += p;
        if bitand(r - 1, 2^x)
          holding_x += p;
        end
      end
      label = sprintf('n=%d s=%g tau=%g', n, s, tau);
      failures{end+1} = compare_outputs([label ' total'], total, [1 0 0], 1e-12, 1);
      failures{end+1} = compare_outputs([label ' encoding'], encoding_probability_reference(F, v, K, x), holding_x, 1e-11, 1e-3);
      checked += 2;
    end
  end
end

% Hand-worked closed forms. One element, fixed onset: encoded when it
% finishes and the capacity is not 0, with every derivative.
a = 0.037; tau = 41; K = [0.2; 0.6]; e = exp(-a * tau);
[p, d_v, dd_v_v, d_t0, dd_v_t0, dd_t0_t0] = race_model_reference('qelcorepenc', tau, a, K, 0, 0);
w = 1 - K(1);
failures{end+1} = chk('one element', [p, d_v, dd_v_v, d_t0, dd_v_t0, dd_t0_t0], ...
                      w * [1 - e, tau * e, -tau^2 * e, -a * e, -(1 - a * tau) * e, -a^2 * e], 1e-9);
% One element, Gaussian onset s: the element has finished when the
% processing time u = tau - t0 > 0 exceeds its finishing time;
% E[exp(-a u); u > 0] = exp(a^2 s^2 / 2 - a tau) Phi((tau - a s^2) / s).
s = 7;
Phi = @(z) 0.5 * erfc(-z / sqrt(2));
no = exp(a^2 * s^2 / 2 - a * tau) * Phi((tau - a * s^2) / s);
failures{end+1} = chk('one element, Gaussian onset', race_model_reference('qelcorepenc', tau, a, K, 0, s), w * (Phi(tau / s) - no), 1e-11);
% Two elements a, b, fixed onset. Encoding of a: with capacity 2 or more a
% needs only to finish; with capacity 1 it must finish first, by tau.
b = 0.052;
K = [0.15; 0.55];
first = a / (a + b) * (1 - exp(-(a + b) * tau));
failures{end+1} = chk('two elements, encoding', race_model_reference('qelcorepenc', tau, [a; b], K, 0, 0), ...
                      (1 - K(2)) * (1 - exp(-a * tau)) + (K(2) - K(1)) * first, 1e-11);
% Whole report {a}: capacity 2 or more and b unfinished, or capacity 1 and a first.
failures{end+1} = chk('two elements, whole report', race_model_reference('qelcorepwho', tau, [a; b], K, int32(0), 0), ...
                      (1 - K(2)) * exp(-b * tau) * (1 - exp(-a * tau)) + (K(2) - K(1)) * first, 1e-11);
checked += 4;

% The derivative machinery against plain central differences of the value,
% Gaussian onset, three elements.
v = random_rates(3); K = random_capacity(3); R = int32([2 0]); tau = 33; s = 9;
[p, d_v, dd_v_v, d_t0, dd_v_t0, dd_t0_t0] = race_model_reference('qelcorepwho', tau, v, K, R, s);
P = @(w, t) race_model_reference('qelcorepwho', t, w, K, R, s);
h = 1e-4; ht = 1e-2;
g = zeros(3, 1); H = zeros(3); gt = zeros(3, 1);
for k = 1:3
  ek = zeros(3, 1); ek(k) = h;
  g(k) = (8 * (P(v + ek, tau) - P(v - ek, tau)) - (P(v + 2 * ek, tau) - P(v - 2 * ek, tau))) / (12 * h);
  gt(k) = -((P(v + ek, tau + ht) - P(v - ek, tau + ht)) - (P(v + ek, tau - ht) - P(v - ek, tau - ht))) / (4 * h * ht);
  for j = k:3
    ej = zeros(3, 1); ej(j) = h;
    H(k, j) = (P(v + ek + ej, tau) - P(v + ek - ej, tau) - P(v - ek + ej, tau) + P(v - ek - ej, tau)) / (4 * h^2);
  end
end
failures{end+1} = chk('gradient vs differences', d_v, g, 1e-6);
failures{end+1} = chk('Hessian vs differences', dd_v_v, H, 1e-4);
failures{end+1} = chk('d_t0 vs differences', d_t0, -(P(v, tau + ht) - P(v, tau - ht)) / (2 * ht), 1e-6);
failures{end+1} = chk('dd_t0_t0 vs differences', dd_t0_t0, (P(v, tau + ht) - 2 * p + P(v, tau - ht)) / ht^2, 1e-4);
failures{end+1} = chk('dd_v_t0 vs differences', dd_v_t0, gt, 1e-4);
checked += 5;

% The inference plug-ins' known values (six significant digits), and
% with a fixed onset the sum over the required distractor equals nDenc times
% the inference over distractor sets.
v = [0.03; 0.05; 0.02; 0.04; 0.01; 0.06];
T = int32([0 1 2]); D = int32([3 4 5]); R = int32([0 1]);
K = [0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97];
doc = {0,  [0.0741278, 0.4, 0.0482261, 0.25, 0.219350], [0.0239196, 0.00527064, 0.0186490]; ...
       10, [0.0737506, 0.4, 0.0521537, 0.25, 0.211557], [0.0238799, 0.00587063, 0.0180093]};
for i = 1:2
  [p, pn, pf] = race_model_reference('qelcorexrddist', 40, v, K, R, T, D, doc{i, 1}, 1);
  failures{end+1} = chk(sprintf('distractor sets, s=%d', doc{i, 1}), [p, pn, pf], doc{i, 2}, 5e-6);
  [p, pn, pf] = race_model_reference('qelcorexrdpenc', 40, v, K, R, T, D, doc{i, 1}, 1, 0);
  failures{end+1} = chk(sprintf('distractor encoding, s=%d', doc{i, 1}), [p, pn, pf], doc{i, 3}, 5e-6);
  checked += 2;
end
for n = 2:6
  v = random_rates(n);
  [T, D, R] = random_partition(n, true);
  nD = numel(D);
  K = random_capacity(n + 1);
  for nDenc = 1:nD
    if numel(R) + nDenc > n, continue; end
    total = 0;
    for xd = 0:nD-1
      total += race_model_reference('qelcorexrdpenc', 25, v, K, R, T, D, 0, nDenc, xd);
    end
    failures{end+1} = chk(sprintf('n=%d nDenc=%d sum over xd', n, nDenc), total, ...
                          nDenc * race_model_reference('qelcorexrddist', 25, v, K, R, T, D, 0, nDenc), 1e-12);
    checked += 1;
  end
end

fail_if_any(failures, checked);
