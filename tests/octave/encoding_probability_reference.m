function p = encoding_probability_reference(F, v, K, x)
  % P(element x, zero-based, is in the store): x finishes while the finished
  % set is some S without x and the capacity exceeds |S|, that is, the rate
  % of x times the time spent in S, summed over S.
  n = numel(v);
  without_x = !bitand((0:2^n-1).', 2^x);
  room = 1 - K(set_sizes(n)(without_x) + 1);
  p = v(x + 1) * (room(:).' * F.dwell(without_x, :));
end
