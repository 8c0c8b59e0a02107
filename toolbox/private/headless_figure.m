function [handle, restore] = headless_figure(width, height)
% A new invisible figure of WIDTH x HEIGHT inches whose text is drawn as
% written (no TeX: an underscore in a label stays one). Without a
% display, Octave draws it with gnuplot off screen; RESTORE() puts back
% the warnings silenced for that.
saved = struct('identifier', {}, 'state', {});
if exist('OCTAVE_VERSION', 'builtin') && ~isguirunning()
    if ~any(strcmp(available_graphics_toolkits(), 'gnuplot'))
        error('No graphics toolkit: install gnuplot to draw figures.');
    end
    for id = {'Octave:gnuplot-graphics', 'print:nogs'}
        saved(end + 1) = warning('query', id{1});
        warning('off', id{1});
    end
    graphics_toolkit('gnuplot');
end
handle = figure('visible', 'off', 'position', [100 100 round(100 * width) round(100 * height)], ...
                'defaulttextinterpreter', 'none');
restore = @() restore_warnings(saved);
end

function restore_warnings(saved)
for i = 1:numel(saved)
    warning(saved(i).state, saved(i).identifier);
end
end
