function [t, w] = gauss_legendre_panels(a, b, width)
  % Nodes (row) and weights (column) of a composite 20-point Gauss-Legendre
  % rule on [a, b], with panels no wider than `width`.
  persistent xi wi
  if isempty(xi)
    m = 20;
    k = 1:m-1;
    beta = k ./ sqrt(4 * k.^2 - 1);
    [V, L] = eig(diag(beta, 1) + diag(beta, -1));
    [xi, order] = sort(diag(L).');
    wi = 2 * V(1, order).^2;
  end
  if !(b > a)
    t = zeros(1, 0);
    w = zeros(0, 1);
    return;
  end
  panels = max(1, ceil((b - a) / width));
  edges = a + (b - a) * (0:panels) / panels;
  half = diff(edges) / 2;
  mid = (edges(1:end-1) + edges(2:end)) / 2;
  t = reshape(mid.' + half.' * xi, 1, []);   % panel by panel
  w = reshape(half.' * wi, [], 1);
  [t, order] = sort(t);
  w = w(order);
end
