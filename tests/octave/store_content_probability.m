function p = store_content_probability(F, K, code, m, n)
  % P(the store holds exactly the m-element set `code` when processing
  % ends), with its tau derivatives, for a capacity C with P(C <= k) = K(k+1).
  % The store takes the finishers in order until it is full: it holds the set
  % when the set has finished and nothing else (capacity above m), or when
  % the set's elements are the first m finishers (capacity exactly m). With
  % every element in the set, any capacity from m on will do.
  if m == n
    p = (1 - K(n)) * F.finished(code, :);
  else
    below = 0;
    if m > 0
      below = K(m);
    end
    p = (K(m + 1) - below) * F.entered(code, :) + (1 - K(m + 1)) * F.finished(code, :);
  end
end
