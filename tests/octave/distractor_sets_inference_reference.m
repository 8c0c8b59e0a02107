function [p, p_notfull, p_full] = distractor_sets_inference_reference(tau, v, K, R, T, D, sigma_t0, nDenc)
  % P(the store holds exactly the targets R and exactly nDenc distractors)
  % as the inference over distractor sets forms it: w_notfull * A + w_full * B,
  % N = nR + nDenc, w_notfull = P(C > N), w_full = P(C = N).
  %   A: the targets R and some nDenc distractors have finished and nothing
  %      else (no capacity limit reached). Under a Gaussian onset A is formed
  %      from one onset average per element: each element contributes its own
  %      P(onset passed and finished) or P(onset passed and not finished).
  %   B: the first N finishers are R and some nDenc distractors, all in time
  %      (one common onset); 0 when N = 0, as an empty set has no last element.
  % With no distractors, more stored distractors than there are, or a fixed
  % onset with tau <= 0, the result is 1 for nDenc = 0 and 0 otherwise, with
  % both pairs zero.
  R = double(R(:)); T = double(T(:)); D = double(D(:));
  nR = numel(R);
  nD = numel(D);
  p_notfull = [0 0];
  p_full = [0 0];
  if nD == 0 || nDenc > nD || (sigma_t0 == 0 && !(tau > 0))
    p = double(nDenc == 0);
    return;
  end
  n = numel(v);
  F = race_set_functionals(v, tau, sigma_t0);
  N = nR + nDenc;
  w_notfull = 1 - K(N + 1);
  if N > 0
    w_full = K(N + 1) - K(N);
  else
    w_full = K(1);
  end
  M = distractor_subsets(D, nDenc);
  A = 0;
  B = 0;
  if sigma_t0 == 0
    for i = 1:rows(M)
      A = A + F.finished(set_code([R; M(i, :).']), 1);
    end
  else
    [yes, no] = onset_averaged_elements(v, tau, sigma_t0);
    targets = prod(yes(R + 1)) * prod(no(setdiff(T, R) + 1));
    for i = 1:rows(M)
      stored = M(i, :);
      rest = setdiff(D, stored);
      A = A + prod(yes(stored + 1)) * prod(no(rest + 1));
    end
    A = A * targets;
  end
  if N > 0
    for i = 1:rows(M)
      B = B + F.entered(set_code([R; M(i, :).']), 1);
    end
  end
  p_notfull = [w_notfull, A];
  p_full = [w_full, B];
  p = w_full * B + w_notfull * A;
end
