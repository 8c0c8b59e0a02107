function [score, position] = plugin_condition_prediction(display, masked, exposure, par)
% The predicted score distribution and per-position report probabilities of
% one condition, summed over every set of targets from the plug-ins: the
% whole-report probability on displays without distractors, the
% partial-report probability otherwise. PAR holds C (elements per second),
% w (one weight per position), alpha, capacity (P(K = k), k = 0..kmax),
% t0, sigma and mu in ms.
occupied = find(display ~= '.');
is_target = display(occupied) == 'T';
a = ones(1, numel(occupied));
a(~is_target) = par.alpha;
aw = a .* par.w(occupied)(:)';
v = (par.C / 1000) * aw(:) / sum(aw);

time = exposure - par.t0;
if ~masked
    time = time + par.mu;
end
K = cumsum(par.capacity(:)');
K(end) = 1;
K = [K ones(1, numel(occupied) + 2 - numel(K))];

elements = 0:numel(occupied) - 1;       % zero-based, in display order
T = elements(is_target);
D = elements(~is_target);
nT = numel(T);
score = zeros(1, nT + 1);
position = zeros(1, numel(display));
for set = 0:2^nT - 1
    chosen = logical(bitget(set, 1:nT));
    R = int32(T(chosen));
    if isempty(D)
        p = qelcorepwho(time, v, K, R, par.sigma);
    else
        p = qelcoreppar(time, v, K, R, int32(T), int32(D), par.sigma);
    end
    score(sum(chosen) + 1) += p;
    target_positions = occupied(is_target);
    position(target_positions(chosen)) += p;
end
end
