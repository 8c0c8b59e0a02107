function [p, p_notfull, p_full] = distractor_encoding_inference_reference(tau, v, K, R, T, D, sigma_t0, nDenc, xd)
  % P(the store holds exactly the targets R and exactly nDenc distractors,
  % the distractor D(xd+1) among them; none for nDenc = 0), as the inference
  % with distractor encoding forms it: p_notfull = P(C > N) * A and
  % p_full = P(C = N) * B, N = nR + nDenc.
  %   A: the finished targets are exactly R and the finished distractors are
  %      exactly a set M of nDenc containing D(xd+1). Under a Gaussian onset
  %      the target part is a product of one onset average per target, and the
  %      distractor part one onset average over all distractors together.
  %   B: the first N finishers are R and such an M, all in time; 0 for N = 0.
  % A fixed onset with tau <= 0 gives 0 throughout.
  R = double(R(:)); T = double(T(:)); D = double(D(:));
  nR = numel(R);
  n = numel(v);
  p = 0; p_notfull = 0; p_full = 0;
  if sigma_t0 == 0 && !(tau > 0)
    return;
  end
  F = race_set_functionals(v, tau, sigma_t0);
  N = nR + nDenc;
  w_notfull = 1 - K(N + 1);
  if N > 0
    w_full = K(N + 1) - K(N);
  else
    w_full = K(1);
  end
  if nDenc == 0
    M = zeros(1, 0);
  else
    fixed = D(xd + 1);
    others = D([1:xd, xd+2:end]);
    M = distractor_subsets(others, nDenc - 1);
    M = [repmat(fixed, rows(M), 1), M];
  end
  A = 0;
  B = 0;
  if sigma_t0 == 0
    for i = 1:rows(M)
      A = A + F.finished(set_code([R; M(i, :).']), 1);
    end
  else
    [yes, no] = onset_averaged_elements(v, tau, sigma_t0);
    targets = prod(yes(R + 1)) * prod(no(setdiff(T, R) + 1));
    % Distractor part with one common onset: sum over every finished set F
    % whose distractors are exactly M, the onset having passed.
    finished_passed = F.finished(:, 1);
    finished_passed(1) = finished_passed(1) - F.late(1);
    codes = (0:2^n-1).';
    in_D = bitand(codes, sum(2 .^ D));
    for i = 1:rows(M)
      A = A + sum(finished_passed(in_D == sum(2 .^ M(i, :))));
    end
    A = A * targets;
  end
  if N > 0
    for i = 1:rows(M)
      B = B + F.entered(set_code([R; M(i, :).']), 1);
    end
  end
  p_notfull = w_notfull * A;
  p_full = w_full * B;
  p = p_full + p_notfull;
end
