function [yes, no] = onset_averaged_element(rate, tau, sigma_t0)
  % For one element alone: yes = P(the onset has passed and the element has
  % finished by tau), no = P(the onset has passed and it has not).
  F = race_set_functionals(rate, tau, sigma_t0);
  yes = F.finished(2, 1);
  no = F.finished(1, 1) - F.late(1);
end
