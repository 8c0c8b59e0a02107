function Q = finished_set_generator(v)
  % Generator of the continuous-time Markov chain of the finished set, with
  % states ordered as in the subset tables: from S, element x outside S
  % finishes at rate v(x).
  n = numel(v);
  N = 2^n;
  Q = zeros(N);
  for r = 0:N-1
    for x = 1:n
      bit = 2^(x - 1);
      if !bitand(r, bit)
        Q(r + 1, r + bit + 1) = v(x);
        Q(r + 1, r + 1) = Q(r + 1, r + 1) - v(x);
      end
    end
  end
end
