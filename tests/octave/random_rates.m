function v = random_rates(n)
  % A column of n rates of a few hundredths.
  v = 0.01 + 0.07 * rand(n, 1);
end
