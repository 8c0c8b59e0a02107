function r = set_code(elements)
  % Row of the subset tables (race_set_functionals) for a set of zero-based
  % element indices.
  r = 1 + sum(2 .^ double(elements(:)));
end
