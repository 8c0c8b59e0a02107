% [yes, no] = onset_averaged_elements(v, tau, sigma_t0)
% The onset-averaged probabilities of every element on its own: yes(x) that
% element x has finished by tau, no(x) that its processing has started and
% not finished (see onset_averaged_element).
function [yes, no] = onset_averaged_elements(v, tau, sigma_t0)
  n = numel(v);
  yes = zeros(n, 1);
  no = zeros(n, 1);
  for x = 1:n
    [yes(x), no(x)] = onset_averaged_element(v(x), tau, sigma_t0);
  end
end
