function [P0, P1, P2] = finished_set_lattice(v, t)
  % Distribution of the finished set of the race at the processing times t
  % (a row): P0(r, j) is the probability that after t(j) exactly the
  % elements of set r have finished, where row r stands for the set whose
  % bit x-1 of r-1 is set for every finished element x. Each element's
  % finishing time is exponential with rate v(x), independently of the
  % others, so the finished-set chain is the product of one two-state chain
  % per element. P1 and P2 are the first and second derivatives with
  % respect to t. Complex rates are carried through unchanged.
  v = v(:);
  m = numel(t);
  P0 = ones(1, m);
  P1 = zeros(1, m);
  P2 = zeros(1, m);
  for x = 1:numel(v)
    e = exp(-v(x) * t);        % x still running
    e1 = -v(x) * e;
    e2 = v(x)^2 * e;
    f = 1 - e;                 % x finished
    P2 = [P2 .* e + 2 * P1 .* e1 + P0 .* e2; P2 .* f - 2 * P1 .* e1 - P0 .* e2];
    P1 = [P1 .* e + P0 .* e1; P1 .* f - P0 .* e1];
    P0 = [P0 .* e; P0 .* f];
  end
end
