function [ax, args] = axes_argument(args)
% Splits a leading axes handle off the arguments; the current axes
% otherwise.
ax = [];
if ~isempty(args) && isscalar(args{1}) && ishghandle(args{1}) ...
        && strcmp(get(args{1}, 'type'), 'axes')
    ax = args{1};
    args = args(2:end);
end
if isempty(ax)
    ax = gca();
end
end
