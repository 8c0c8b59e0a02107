function handle = draw_bars(ax, x, y, width, color, edge)
% Bars of height Y centred at X, WIDTH wide, drawn as one patch so that
% their widths do not depend on the spacing of X. Non-finite heights
% draw nothing.
keep = isfinite(y);
if ~any(keep)
    % Nothing to draw: a bar of height 0 still gives the key its colour.
    y = zeros(size(y));
    keep = true(size(y));
    keep(2:end) = false;
end
x = x(keep);
y = y(keep);
left = x(:)' - width / 2;
right = x(:)' + width / 2;
X = [left; right; right; left];
Y = [zeros(size(y(:)')); zeros(size(y(:)')); y(:)'; y(:)'];
handle = patch(ax, X, Y, 'k', 'facecolor', color, 'edgecolor', edge);
end
