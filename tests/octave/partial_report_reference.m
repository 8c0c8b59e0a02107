function p = partial_report_reference(F, K, R, D, n)
  % P(the targets in the store are exactly R): the store holds R together
  % with some subset of the distractors D (T and D partition the display).
  p = zeros(1, 3);
  nD = numel(D);
  for mask = 0:2^nD-1
    S = D(bitand(mask, 2.^(0:nD-1)) > 0);
    A = [R(:); S(:)];
    p = p + store_content_probability(F, K, set_code(A), numel(A), n);
  end
end
