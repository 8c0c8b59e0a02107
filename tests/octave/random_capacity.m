function K = random_capacity(len)
  % A random cumulative capacity distribution of `len` entries in [0, 1],
  % non-decreasing, often with leading zeros, an exact tie or a final 1;
  % a row or a column at random.
  K = sort(rand(1, len));
  if rand < 0.5
    K(1:randi(min(2, len))) = 0;
  end
  if len > 1 && rand < 0.6
    j = randi(len - 1);
    K(j + 1) = K(j);
  end
  if rand < 0.25
    K(end) = 1;
  end
  if rand < 0.5
    K = K.';
  end
end
