function [T, D, R] = random_partition(n, keep_distractor)
  % A random split of the elements 0..n-1 into targets T and distractors D
  % (int32 rows, in random order), and a random report list R within T.
  % With keep_distractor, D has at least one element.
  order = randperm(n) - 1;
  nT = randi([0, n]);
  if nargin > 1 && keep_distractor && nT == n
    nT = n - 1;
  end
  T = int32(order(1:nT));
  D = int32(order(nT+1:end));
  R = T(rand(1, nT) < 0.5);
  R = R(randperm(numel(R)));
end
