function M = distractor_subsets(D, k)
  % Every k-element subset of the list D, one per row (one empty row for k = 0).
  D = D(:).';
  if k == 0
    M = zeros(1, 0);
  elseif k > numel(D)
    M = zeros(0, k);
  elseif numel(D) == 1
    M = D;
  else
    M = nchoosek(D, k);
  end
end
