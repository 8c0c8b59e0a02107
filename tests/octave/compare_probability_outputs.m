function msgs = compare_probability_outputs(label, got, ref)
  % The six outputs of a probability plug-in (cells, in plug-in order)
  % against the reference: the probability to 1e-9 relative, each derivative
  % to 1e-6 relative with a floor of 1e-4 of the largest entry of the same
  % output; the Hessian holds exact zeros below the diagonal. Outputs that
  % vanish altogether (a probability that does not depend on the rates or
  % the onset) are rounding noise on both sides, hence an absolute floor
  % per output, above the noise of the reference's differences.
  names = {'p', 'd_v', 'dd_v_v', 'd_t0', 'dd_v_t0', 'dd_t0_t0'};
  noise = [0, 1e-6, 1e-3, 1e-8, 1e-6, 1e-8];
  msgs = cell(1, 7);
  msgs{1} = compare_outputs([label ' p'], got{1}, ref{1}, 1e-9);
  for k = 2:6
    msgs{k} = compare_outputs([label ' ' names{k}], got{k}, ref{k}, 1e-6, 1e-4, noise(k));
  end
  H = got{3};
  if isequal(size(H), size(ref{3})) && any(tril(H, -1)(:) != 0)
    msgs{7} = sprintf('%s dd_v_v: nonzero entries below the diagonal', label);
  end
end
