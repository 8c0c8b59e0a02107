function [p, d_v, dd_v_v, d_t0, dd_v_t0, dd_t0_t0] = probability_derivatives(f, v)
  % A probability and its derivatives, in the order the probability
  % plug-ins return them, from f(v) = [P, dP/dtau, d2P/dtau2] for rates v.
  % Rate derivatives by complex step (f is analytic in v); the rate Hessian
  % by fourth-order central differences of the complex-step gradient, upper
  % triangle only. The onset derivatives are those with respect to a shift
  % of the start of processing: d_t0 = -dP/dtau, dd_t0_t0 = d2P/dtau2,
  % dd_v_t0 = -d2P/dv dtau.
  v = v(:);
  n = numel(v);
  base = f(v);
  p = real(base(1));
  d_t0 = -real(base(2));
  dd_t0_t0 = real(base(3));
  [d_v, d_v_tau] = complex_step_gradient(f, v);
  dd_v_t0 = -d_v_tau;
  h = 3e-5;
  dd_v_v = zeros(n);
  for j = 1:n
    e = zeros(n, 1);
    e(j) = h;
    dd_v_v(:, j) = (-complex_step_gradient(f, v + 2 * e) + 8 * complex_step_gradient(f, v + e) ...
                    - 8 * complex_step_gradient(f, v - e) + complex_step_gradient(f, v - 2 * e)) / (12 * h);
  end
  dd_v_v = triu((dd_v_v + dd_v_v.') / 2);
end

function [g, g_tau] = complex_step_gradient(f, v)
  n = numel(v);
  h = 1e-30;
  g = zeros(n, 1);
  g_tau = zeros(n, 1);
  for k = 1:n
    w = complex(v);
    w(k) = w(k) + 1i * h;
    r = f(w);
    g(k) = imag(r(1)) / h;
    g_tau(k) = imag(r(2)) / h;
  end
end
