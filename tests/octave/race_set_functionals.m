function F = race_set_functionals(v, tau, sigma_t0)
  % Onset-averaged functionals of the race over every subset of the display
  % (row r of each table stands for the set coded by the bits of r-1, as in
  % finished_set_lattice). Each table has three columns: the value and its
  % first and second derivatives with respect to tau.
  %   F.finished(r,:)  P(the finished set is r when processing ends); the
  %                    empty set also carries the late onset (nothing processed)
  %   F.dwell(r,:)     expected time the finished set spends equal to r
  %                    during processing
  %   F.entered(r,:)   P(the finished set passes through r before processing
  %                    ends), that is, the first |r| finishers are exactly r,
  %                    all in time; 1 for the empty set
  %   F.late           P(the onset falls at or after tau), 0 for a fixed onset
  %                    with tau > 0
  % Fixed onset (sigma_t0 = 0): processing lasts tau, nothing happens when
  % tau <= 0. Gaussian onset: the onset t0 ~ N(0, sigma_t0^2) and processing
  % lasts tau - t0 when t0 < tau; every average is a quadrature over the
  % processing time u with the density phi(tau - u).
  v = v(:);
  n = numel(v);
  N = 2^n;
  rate_scale = max(sum(abs(v)), 1e-3);
  step = 2 / rate_scale;               % panel width: at most 2 e-folds of the fastest set
  dwell = zeros(N, 3);
  finished = zeros(N, 3);
  if sigma_t0 == 0
    if tau > 0
      [P0, P1, P2] = finished_set_lattice(v, tau);
      finished = [P0, P1, P2];
      [t, w] = gauss_legendre_panels(0, tau, step);
      dwell = [finished_set_lattice(v, t) * w, P0, P1];
      late = [0 0 0];
    else
      finished(1, 1) = 1;
      late = [1 0 0];
    end
  else
    s = abs(sigma_t0);
    density = @(z) exp(-z.^2 / (2 * s^2)) / (s * sqrt(2 * pi));
    late = [0.5 * erfc(tau / (s * sqrt(2))), -density(tau), tau / s^2 * density(tau)];
    reach = tau + 10 * s;              % beyond it the onset density is negligible
    if reach > 0
      [u, w] = gauss_legendre_panels(0, reach, min(step, s / 2));
      z = (tau - u).';
      ph = density(z);
      P = finished_set_lattice(v, u);
      % Averages over the processing time u = tau - t0 of the state at u...
      finished = P * [w .* ph, w .* (-z / s^2) .* ph, w .* (z.^2 / s^4 - 1 / s^2) .* ph];
      % ...and of the time spent in each state up to u: by Fubini, the time
      % at t counts with the probability that processing lasts beyond t.
      dwell = P * [w .* (0.5 * erfc(-z / (s * sqrt(2)))), w .* ph, w .* (-z / s^2) .* ph];
    end
    finished(1, :) = finished(1, :) + late;
  end
  % Entering r: some x of r finishes while exactly r without x has finished.
  entered = zeros(N, 3);
  codes = 0:N-1;
  for x = 1:n
    bit = 2^(x - 1);
    rows = find(bitand(codes, bit));
    entered(rows, :) = entered(rows, :) + v(x) * dwell(rows - bit, :);
  end
  entered(1, :) = [1 0 0];
  F = struct('finished', finished, 'dwell', dwell, 'entered', entered, 'late', late);
end
