function sizes = set_sizes(n)
  % Number of elements of every set of an n-element display, in the order
  % of the subset tables.
  sizes = zeros(2^n, 1);
  codes = (0:2^n-1).';
  for x = 1:n
    sizes = sizes + double(bitand(codes, 2^(x - 1)) > 0);
  end
end
